#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the renderer's classes and the stand-ins for what this engine does not have
// (lua/<Class>_lua.cpp).
void Register_Camera(Engine::Lua::Binder& b);
// CameraClearFlags, Shader, Material, Texture2D (and Texture as its second name).
void Register_Materials(Engine::Lua::Binder& b);
void Register_ParticleSystem(Engine::Lua::Binder& b);
void Register_Unsupported(Engine::Lua::Binder& b);
void Register_Deferred(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kEngineRenderWrappers[] = {
    &Register_Camera,      &Register_Materials, &Register_ParticleSystem,
    &Register_Unsupported, &Register_Deferred,
};
