#pragma once

#include "engine/lua/LuaApi.h"

// Openers of the native Lua modules linked into the program. Each registers its module the way the
// module does it when Lua's own require loads it.
extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit32(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}
