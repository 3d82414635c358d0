#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the tween engine (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_Tweening(Engine::Lua::Binder& b);
