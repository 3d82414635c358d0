#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the hot update's classes (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_VersionMgr(Engine::Lua::Binder& b);
