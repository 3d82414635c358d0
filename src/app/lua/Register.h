#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the application core's classes (lua/<Class>_lua.cpp).
void Register_AppQuitDefend(Engine::Lua::Binder& b);
void Register_Base(Engine::Lua::Binder& b);
void Register_LuaBehaviour(Engine::Lua::Binder& b);
void Register_LuaHelper(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kAppWrappers[] = {
    &Register_AppQuitDefend,
    &Register_Base,
    &Register_LuaBehaviour,
    &Register_LuaHelper,
};
