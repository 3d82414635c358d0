#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the resource registry and the sprites (lua/<Class>_lua.cpp).
void Register_ResourceManager(Engine::Lua::Binder& b);
void Register_SpriteManager(Engine::Lua::Binder& b);
void Register_UIResMgr(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kResourcesWrappers[] = {
    &Register_ResourceManager,
    &Register_SpriteManager,
    &Register_UIResMgr,
};
