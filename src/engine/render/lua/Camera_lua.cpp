/*
 * Binds cameras and particle systems to Lua under UnityEngine, each with Behaviour as its base.
 * Most entries pass straight to a member function; clear flags cross as plain integers and are
 * checked on the way in.
 */
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/lua/Register.h"

void Register_Camera(Engine::Lua::Binder& b) {
    using Engine::Camera;
    b.Class<Camera>("UnityEngine", "Camera")
        .Base<Engine::Behaviour>()
        .Property("depth", &Camera::depth, &Camera::SetDepth)
        .Property(
            "clearFlags", [](const Camera& c) { return static_cast<int>(c.clearFlags()); },
            [](Camera& c, int f) {
                // The range is checked before the cast, so a script cannot store a value outside
                // the enum. Nothing serves as the upper bound: an enumerator placed after it would
                // be refused here.
                if (f < 0 || f > static_cast<int>(Engine::CameraClearFlags::Nothing))
                    throw std::out_of_range("no camera clear flag " + std::to_string(f));
                c.SetClearFlags(static_cast<Engine::CameraClearFlags>(f));
            })
        .StaticProperty("allCameras", [] { return Camera::allCameras(); });
}

void Register_ParticleSystem(Engine::Lua::Binder& b) {
    using Engine::ParticleSystem;
    b.Class<ParticleSystem>("UnityEngine", "ParticleSystem")
        .Base<Engine::Behaviour>()
        .Property("duration", &ParticleSystem::duration, &ParticleSystem::SetDuration)
        .Property("loop", &ParticleSystem::loop, &ParticleSystem::SetLoop)
        .Property("isPlaying", &ParticleSystem::isPlaying)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", &ParticleSystem::Stop)
        .Method("Clear", &ParticleSystem::Clear);
}
