#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's assets (lua/<Class>_lua.cpp). Register_Template adds Instantiate to
// UnityEngine.Object and UnityEngine.GameObject.
void Register_Template(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kEngineAssetsWrappers[] = {
    &Register_Template,
};
