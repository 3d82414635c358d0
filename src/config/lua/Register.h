#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the configuration and localisation classes (lua/<Class>_lua.cpp), called by the
// registration in its order.
void Register_Cache(Engine::Lua::Binder& b);
void Register_I18N(Engine::Lua::Binder& b);
void Register_LanguageMgr(Engine::Lua::Binder& b);
