#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the interface toolkit (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_UiEvents(Engine::Lua::Binder& b);
void Register_Graphic(Engine::Lua::Binder& b);
void Register_Selectable(Engine::Lua::Binder& b);
void Register_Controls(Engine::Lua::Binder& b);
void Register_TextMeshLabel(Engine::Lua::Binder& b);
