#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Errors.h"

namespace Engine::Lua {

// A Lua error seen from native code: the error text, and the Lua traceback of where it was raised.
class LuaException : public Engine::TracedError {
public:
    LuaException(const std::string& message, std::string traceback = {})
        : Engine::TracedError(message, std::move(traceback)) {}
    const std::string& traceback() const { return stackTrace(); }
};

// A native argument that does not fit what a function takes; it becomes a Lua error of the call.
class ArgumentError : public Engine::Error {
public:
    explicit ArgumentError(const std::string& message) : Engine::Error("lua", message) {}
};

// An argument that is not an object of the class a function takes: the call matches no overload.
class ObjectMismatch : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

}  // namespace Engine::Lua
