#pragma once

// The Lua 5.1 C API, from LuaJIT or from the reference interpreter (the build chooses).
#include <lua.hpp>
