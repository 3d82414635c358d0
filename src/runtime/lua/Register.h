#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the scheduling and event services (lua/<Class>_lua.cpp).
void Register_EventDispatcher(Engine::Lua::Binder& b);
void Register_DelayCallMgr(Engine::Lua::Binder& b);
void Register_MyEventHandler(Engine::Lua::Binder& b);
// System.Action, System.Action_int, ...: the delegate constructors (a Lua function in, the same out).
void Register_Delegates(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kRuntimeWrappers[] = {
    &Register_EventDispatcher,
    &Register_DelayCallMgr,
    &Register_MyEventHandler,
    &Register_Delegates,
};
