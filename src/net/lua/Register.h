#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the networking classes (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_NetworkManager(Engine::Lua::Binder& b);
void Register_ClientNet(Engine::Lua::Binder& b);
