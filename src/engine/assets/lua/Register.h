#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's assets (lua/<Class>_lua.cpp), called by the registration in its order.
// Register_Template adds Instantiate to UnityEngine.Object and UnityEngine.GameObject, so it comes
// after them.
void Register_Template(Engine::Lua::Binder& b);
