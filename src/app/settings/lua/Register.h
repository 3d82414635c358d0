#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the application's settings (lua/<Class>_lua.cpp).
void Register_AppConst(Engine::Lua::Binder& b);
void Register_GameSettings(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kAppSettingsWrappers[] = {
    &Register_AppConst,
    &Register_GameSettings,
};
