#pragma once

#include "engine/lua/Binder.h"

// The wrapper of the sound service (lua/AudioMgr_lua.cpp).
void Register_AudioMgr(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kAudioWrappers[] = {
    &Register_AudioMgr,
};
