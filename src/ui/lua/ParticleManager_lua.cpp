#include "engine/core/GameObject.h"
#include "ui/ParticleManager.h"
#include "ui/lua/Register.h"

// One effect cache per process: New answers it too.
void Register_ParticleManager(Engine::Lua::Binder& b) {
    auto one = [] { return &ParticleManager::instance(); };
    b.Class<ParticleManager>("", "ParticleManager")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("PlayParticle", &ParticleManager::PlayParticle)
        .Method("ClearCache", &ParticleManager::ClearCache);
}
