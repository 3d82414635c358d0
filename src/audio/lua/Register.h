#pragma once

#include "engine/lua/Binder.h"

// The wrapper of the sound service (lua/AudioMgr_lua.cpp), called by the registration in its order.
void Register_AudioMgr(Engine::Lua::Binder& b);
