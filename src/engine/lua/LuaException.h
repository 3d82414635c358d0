#pragma once

#include <string>

#include "engine/core/Errors.h"

namespace Engine::Lua {

// A Lua error seen from native code: the error text, and the Lua traceback of where it was raised.
class LuaException : public Engine::TracedError {
public:
    LuaException(const std::string& message, std::string traceback = {})
        : Engine::TracedError(message, std::move(traceback)) {}
    const std::string& traceback() const { return stackTrace(); }
};

}  // namespace Engine::Lua
