#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the hot update's classes (lua/<Class>_lua.cpp).
void Register_VersionMgr(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kHotUpdateWrappers[] = {
    &Register_VersionMgr,
};
