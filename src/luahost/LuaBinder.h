#pragma once

#include "engine/lua/LuaState.h"

// Registers every native class the scripts see, in its fixed order, and logs how long it took.
class LuaBinder {
public:
    static void Bind(Engine::Lua::LuaState& state);
};

// The registration functions of the wrappers (lua/<Class>_lua.cpp).
void Register_AppQuitDefend(Engine::Lua::Binder& b);
void Register_Base(Engine::Lua::Binder& b);
void Register_Time(Engine::Lua::Binder& b);
