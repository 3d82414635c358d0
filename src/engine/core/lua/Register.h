#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the engine's core classes (lua/<Class>_lua.cpp).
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

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kEngineCoreWrappers[] = {
    &Register_Time,        &Register_Object,    &Register_Component,     &Register_Behaviour,
    &Register_GameObject,  &Register_Transform, &Register_RectTransform, &Register_Vector2,
    &Register_Vector3,     &Register_Screen,    &Register_Input,         &Register_Application,
    &Register_PlayerPrefs, &Register_CoreEnums,
};
