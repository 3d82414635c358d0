#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's sound classes (lua/<Class>_lua.cpp).
void Register_AudioClip(Engine::Lua::Binder& b);
void Register_AudioSource(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kEngineAudioWrappers[] = {
    &Register_AudioClip,
    &Register_AudioSource,
};
