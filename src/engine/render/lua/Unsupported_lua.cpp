#include <string>

#include "engine/render/RenderTexture.h"
#include "engine/render/lua/Register.h"

namespace {

// What this engine does not have (physics, animation, lights, mesh rendering, ...) still has its class
// names, so that scripts which mention them load; touching any member raises a plain Lua error.
int Refuse(lua_State* L) {
    return luaL_error(L, "%s is not supported by this engine", lua_tostring(L, lua_upvalueindex(1)));
}

int Name(lua_State* L) {
    lua_pushfstring(L, "UnityEngine.%s (not supported)", lua_tostring(L, lua_upvalueindex(1)));
    return 1;
}

// Pushes the stand-in class table for `name`.
void PushStandIn(lua_State* L, const char* name) {
    lua_newtable(L);
    lua_newtable(L);
    for (const char* event : {"__index", "__newindex", "__call"}) {
        lua_pushstring(L, name);
        lua_pushcclosure(L, &Refuse, 1);
        lua_setfield(L, -2, event);
    }
    lua_pushstring(L, name);
    lua_pushcclosure(L, &Name, 1);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
}

void SetStandIn(lua_State* L, const char* name) {
    PushStandIn(L, name);
    Engine::Lua::detail::SetModuleField(L, "UnityEngine", name);
}

// The classes registered when a script first requires them ("UnityEngine.BoxCollider" or
// "BoxCollider"): the loader puts the class under UnityEngine and answers it.
int LoadDeferred(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    const std::string n = name;
    if (n == "RenderTexture") {
        // The one deferred class this engine has: its size is readable.
        Engine::Lua::Binder(L)
            .Class<Engine::RenderTexture>("UnityEngine", "RenderTexture")
            .Property("width", [](const Engine::RenderTexture& t) { return t.width(); })
            .Property("height", [](const Engine::RenderTexture& t) { return t.height(); });
    } else {
        SetStandIn(L, name);
    }
    lua_getglobal(L, "UnityEngine");
    lua_getfield(L, -1, name);
    return 1;
}

constexpr const char* kUnsupported[] = {
    "Physics", "Collider", "Animator", "AnimationBlendMode", "QueueMode", "PlayMode", "WrapMode", "Space",
    "Light", "LightType", "MeshRenderer", "SkinnedMeshRenderer", "Renderer", "TrackedReference",
    // No 3D render settings, quality levels, web downloads, asynchronous loads or engine routines for
    // the scripts (Lua's own coroutines serve them).
    "RenderSettings", "QualitySettings", "WWW", "AsyncOperation", "CustomYieldInstruction", "Coroutine"};

constexpr const char* kDeferred[] = {
    "BoxCollider",         "MeshCollider",  "SphereCollider", "CapsuleCollider",
    "CharacterController", "Animation",     "AnimationClip",  "AnimationState",
    "SkinWeights",         "RenderTexture", "Rigidbody"};

}  // namespace

void Register_Unsupported(Engine::Lua::Binder& b) {
    lua_State* L = b.state();
    for (const char* name : kUnsupported)
        SetStandIn(L, name);
}

void Register_Deferred(Engine::Lua::Binder& b) {
    lua_State* L = b.state();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const char* name : kDeferred) {
        for (const std::string& key : {std::string("UnityEngine.") + name, std::string(name)}) {
            lua_pushstring(L, name);
            lua_pushcclosure(L, &LoadDeferred, 1);
            lua_setfield(L, -2, key.c_str());
        }
    }
    lua_pop(L, 2);
}
