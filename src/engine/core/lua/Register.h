#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's core classes (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_Time(Engine::Lua::Binder& b);
