#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the renderer's classes and the stand-ins for what this engine does not have
// (lua/<Class>_lua.cpp), called by the registration in its order.
void Register_Camera(Engine::Lua::Binder& b);
// CameraClearFlags, Shader, Material, Texture2D (and Texture as its second name).
void Register_Materials(Engine::Lua::Binder& b);
void Register_ParticleSystem(Engine::Lua::Binder& b);
void Register_Unsupported(Engine::Lua::Binder& b);
void Register_Deferred(Engine::Lua::Binder& b);
