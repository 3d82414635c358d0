#pragma once

#include "engine/lua/LuaState.h"

// Registers every native class the scripts see, in its fixed order, and logs how long it took. It names
// classes of every subsystem, so it is the one library above all of them; the program hands Bind to the
// Lua host as its bind step (LuaManager::SetBindStep).
class LuaBinder {
public:
    static void Bind(Engine::Lua::LuaState& state);
};
