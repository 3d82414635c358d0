/*
 * Puts the particle manager within reach of scripts, with its methods bound directly. New and the
 * instance property share one function and so lead to the same object.
 */
#include "engine/core/GameObject.h"
#include "ui/ParticleManager.h"
#include "ui/lua/Register.h"

// One effect cache per process: New answers it too.
void Register_ParticleManager(Engine::Lua::Binder& b) {
    auto one = [] { return &ParticleManager::instance(); };
    b.Class<ParticleManager>("", "ParticleManager")
        .Doc("Plays particle effects made from layouts by resource id.")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("PlayParticle", &ParticleManager::PlayParticle)
        .Args({"resId", "duration", "cache"})
        .Doc(
            "Plays the effect for duration seconds and answers its object; cache keeps it for the next play.")
        .Method("ClearCache", &ParticleManager::ClearCache);
}
