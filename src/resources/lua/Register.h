#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the resource registry and the sprites (lua/<Class>_lua.cpp), called by the
// registration in its order.
void Register_ResourceManager(Engine::Lua::Binder& b);
void Register_SpriteManager(Engine::Lua::Binder& b);
void Register_UIResMgr(Engine::Lua::Binder& b);
