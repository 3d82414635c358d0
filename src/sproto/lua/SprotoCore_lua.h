#pragma once

#include "engine/lua/LuaApi.h"

// The scripts' own sproto codec, opened as the module "sproto.core" (see SprotoCore_lua.cpp).
extern "C" int luaopen_sproto_core(lua_State* L);
