#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the Lua host's own classes (lua/<Class>_lua.cpp), called by the registration in its
// order.
void Register_ByteBuffer(Engine::Lua::Binder& b);
void Register_Util(Engine::Lua::Binder& b);
void Register_Debugger(Engine::Lua::Binder& b);
// Puts the scripts' logger back to its start-up settings.
void ResetDebuggerForTests();
