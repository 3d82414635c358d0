#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the application core's classes (lua/<Class>_lua.cpp), called by the registration in
// its order.
void Register_AppQuitDefend(Engine::Lua::Binder& b);
void Register_Base(Engine::Lua::Binder& b);
void Register_LuaBehaviour(Engine::Lua::Binder& b);
void Register_LuaHelper(Engine::Lua::Binder& b);
