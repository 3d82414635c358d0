#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the interface services (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_UGUITool(Engine::Lua::Binder& b);
void Register_GlobalObjs(Engine::Lua::Binder& b);
void Register_PrefabBinder(Engine::Lua::Binder& b);
void Register_PrefabObjBinder(Engine::Lua::Binder& b);
void Register_PanelMgr(Engine::Lua::Binder& b);
void Register_BasePanel(Engine::Lua::Binder& b);
void Register_ParticleManager(Engine::Lua::Binder& b);
void Register_AnimationEventTrigger(Engine::Lua::Binder& b);
void Register_GuideMaskBhv(Engine::Lua::Binder& b);
