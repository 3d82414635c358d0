#pragma once

#include "engine/lua/LuaApi.h"

// The scripts' game protocol over sproto.core, opened as the module "sproto.game": a schema and rpc
// from one schema text, protocol tags by name, and the send / receive round through the network
// bridge. Its Lua source (SprotoGame.lua, embedded when the build is configured) describes the calls.
// The development server's schema is the shell's own built-in one (net/c2s.h), handed to the scripts
// as `devserver`.
extern "C" int luaopen_sproto_game(lua_State* L);
