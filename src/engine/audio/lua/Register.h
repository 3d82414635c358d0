#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's sound classes (lua/<Class>_lua.cpp); AudioClip comes before AudioSource.
void Register_AudioClip(Engine::Lua::Binder& b);
void Register_AudioSource(Engine::Lua::Binder& b);
