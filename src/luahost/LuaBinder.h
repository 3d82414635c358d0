#pragma once

#include <vector>

#include "engine/lua/LuaState.h"

// Registers every native class the scripts see and logs how long it took. It names classes of every
// subsystem, so it is the one library above all of them; the program hands Bind to the Lua host as its
// bind step (LuaManager::SetBindStep). Each folder lists its own registrations; their order does not
// matter, since the binder gives a class registered before its base that base's members when the
// binding finishes.
class LuaBinder {
public:
    static void Bind(Engine::Lua::LuaState& state);
    // The same with the registrations in the order given.
    static void BindInOrder(Engine::Lua::LuaState& state,
                            const std::vector<Engine::Lua::Registration>& order);
    // Every registration Bind makes, folder by folder.
    static std::vector<Engine::Lua::Registration> Registrations();
};
