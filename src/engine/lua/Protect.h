#pragma once

#include <exception>

#include "engine/lua/LuaApi.h"

namespace Engine::Lua {

// The one way native code called from Lua turns a C++ exception into a Lua error: runs body (which
// answers its count of results) and, when it throws, raises the exception's text as a Lua error only
// after the body's frames are gone, so Lua's unwinding skips no destructor. Lua errors the body raises
// itself pass through untouched.
template <class Body>
int Protect(lua_State* L, Body&& body) {
    bool failed = false;
    try {
        return body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        failed = true;
    }
    if (failed) return lua_error(L);
    return 0;
}

}  // namespace Engine::Lua
