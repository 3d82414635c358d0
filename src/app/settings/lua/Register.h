#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the application's settings (lua/<Class>_lua.cpp), called by the registration in its
// order.
void Register_AppConst(Engine::Lua::Binder& b);
