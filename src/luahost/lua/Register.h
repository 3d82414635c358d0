#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the Lua host's own classes (lua/<Class>_lua.cpp).
void Register_ByteBuffer(Engine::Lua::Binder& b);
void Register_Util(Engine::Lua::Binder& b);
void Register_Debugger(Engine::Lua::Binder& b);
// Puts the scripts' logger back to its start-up settings.
void ResetDebuggerForTests();

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kLuaHostWrappers[] = {
    &Register_ByteBuffer,
    &Register_Util,
    &Register_Debugger,
};
