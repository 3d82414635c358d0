#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the networking classes (lua/<Class>_lua.cpp).
void Register_NetworkManager(Engine::Lua::Binder& b);
void Register_ClientNet(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kNetWrappers[] = {
    &Register_NetworkManager,
    &Register_ClientNet,
};
