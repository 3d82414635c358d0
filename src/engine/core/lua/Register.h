#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's core classes (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_Time(Engine::Lua::Binder& b);
void Register_Object(Engine::Lua::Binder& b);
void Register_Component(Engine::Lua::Binder& b);
void Register_Behaviour(Engine::Lua::Binder& b);
void Register_GameObject(Engine::Lua::Binder& b);
void Register_Transform(Engine::Lua::Binder& b);
void Register_RectTransform(Engine::Lua::Binder& b);
void Register_Vector2(Engine::Lua::Binder& b);
void Register_Vector3(Engine::Lua::Binder& b);
void Register_Screen(Engine::Lua::Binder& b);
void Register_Input(Engine::Lua::Binder& b);
void Register_Application(Engine::Lua::Binder& b);
void Register_PlayerPrefs(Engine::Lua::Binder& b);
// KeyCode and RuntimePlatform, and MonoBehaviour as the behaviour's second name.
void Register_CoreEnums(Engine::Lua::Binder& b);
