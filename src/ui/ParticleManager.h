#pragma once

#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "ui/ParticleCache.h"

namespace Engine {
class GameObject;
}

// Plays effects by resource id. Every effect is made from its template through the resource
// registry and put under the scene object "ParticleRoot". With a duration an effect is either
// destroyed once it has run, or, when caching is asked for, deactivated and kept per id for the next
// request of that id, so frequent effects are not made again each time.
class ParticleManager {
public:
    static ParticleManager& instance();

    // The effect, playing; null when the id is unknown or its template fails (the registry logs
    // why). `duration` > 0 ends it after that many seconds (returned to the cache when `cache`);
    // otherwise it stays until the game removes it.
    Engine::GameObject* PlayParticle(std::int32_t resId, float duration, bool cache);
    // Destroys "ParticleRoot" with every effect under it and forgets the cache.
    void ClearCache();

    ParticleCache m_particleCache;
    Engine::Ref<Engine::Transform> m_particleRoot;

    static constexpr const char* kRootName = "ParticleRoot";

    // Registers the effects' components for templates ("ParticleTimer") and lets particle systems
    // find the sprites and textures their templates name among the interface's assets.
    static void RegisterComponents();
    // Forgets the cache and the root (tests; the scene itself is theirs).
    void ResetForTests();

private:
    ParticleManager() = default;
    Engine::Transform* Root();
};
