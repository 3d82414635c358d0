#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the scheduling and event services (lua/<Class>_lua.cpp), called by the registration
// in its order.
void Register_EventDispatcher(Engine::Lua::Binder& b);
void Register_DelayCallMgr(Engine::Lua::Binder& b);
void Register_MyEventHandler(Engine::Lua::Binder& b);
// System.Action, System.Action_int, ...: the delegate constructors (a Lua function in, the same out).
void Register_Delegates(Engine::Lua::Binder& b);
