#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the interface services (lua/<Class>_lua.cpp).
void Register_UGUITool(Engine::Lua::Binder& b);
void Register_GlobalObjs(Engine::Lua::Binder& b);
void Register_PrefabBinder(Engine::Lua::Binder& b);
void Register_PrefabObjBinder(Engine::Lua::Binder& b);
void Register_PanelMgr(Engine::Lua::Binder& b);
void Register_BasePanel(Engine::Lua::Binder& b);
void Register_ParticleManager(Engine::Lua::Binder& b);
void Register_AnimationEventTrigger(Engine::Lua::Binder& b);
void Register_GuideMaskBhv(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kUiWrappers[] = {
    &Register_UGUITool,     &Register_GlobalObjs, &Register_PrefabBinder,    &Register_PrefabObjBinder,
    &Register_PanelMgr,     &Register_BasePanel,  &Register_ParticleManager, &Register_AnimationEventTrigger,
    &Register_GuideMaskBhv,
};
