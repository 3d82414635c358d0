#pragma once

#include <exception>
#include <string_view>

#include "engine/lua/LuaApi.h"

namespace Engine::Lua {

// What a guarded body answers, instead of its count of results, to raise the value it left on top of
// the stack as the Lua error.
inline constexpr int kRaise = -1;

// Pushes the text after the place of the Lua code that called the running native function
// ("file:line: "), the way luaL_error writes its errors.
inline void PushWhere(lua_State* L, std::string_view text) {
    luaL_where(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    lua_concat(L, 2);
}

// How a guard turns a caught exception's text into the error value it pushes: as it is, or after the
// caller's place.
struct PlainText {
    void operator()(lua_State* L, const char* what) const { lua_pushstring(L, what); }
};
struct TextWithWhere {
    void operator()(lua_State* L, const char* what) const { PushWhere(L, what); }
};

// The one way native code called from Lua turns a C++ exception into a Lua error: runs body (which
// answers its count of results, or kRaise with its error value pushed) and, when it throws, pushes the
// exception's text through describe. The Lua error is raised only after the body's frames are gone, so
// Lua's unwinding skips no destructor. Lua errors the body raises itself pass through untouched.
template <class Body, class Describe = PlainText>
int Protect(lua_State* L, Body&& body, Describe&& describe = {}) {
    int results = kRaise;
    try {
        results = body();
    } catch (const std::exception& e) {
        describe(L, e.what());
    }
    if (results == kRaise) return lua_error(L);
    return results;
}

}  // namespace Engine::Lua
