#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the configuration and localisation classes (lua/<Class>_lua.cpp).
void Register_Cache(Engine::Lua::Binder& b);
void Register_I18N(Engine::Lua::Binder& b);
void Register_LanguageMgr(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kConfigWrappers[] = {
    &Register_Cache,
    &Register_I18N,
    &Register_LanguageMgr,
};
