#pragma once

#include <exception>

#include "engine/core/Debug.h"

namespace Engine::detail {

// Runs an engine call into game code: an exception that escapes it is logged and goes no further.
template <class F>
void Guarded(const Object* context, F&& call) {
    try {
        call();
    } catch (...) {
        Debug::LogException(std::current_exception(), context);
    }
}

}  // namespace Engine::detail
