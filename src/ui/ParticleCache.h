#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "engine/core/Object.h"

class ParticleTimer;

// Idle cached effects by resource id, each id's in the order they came back.
class ParticleCache {
public:
    // The oldest idle timer of the id, taken out of the cache; null when there is none. The timer's
    // object may have been destroyed since it came back: the handle then reads as null.
    Engine::Ref<ParticleTimer> Get(std::int32_t id);
    void Add(std::int32_t id, ParticleTimer* timer);
    // Takes the timer out of the list of its id.
    void Remove(ParticleTimer* timer);
    // Destroys the objects of the idle timers still alive and forgets them all.
    void Clear();

    std::map<std::int32_t, std::list<Engine::Ref<ParticleTimer>>> m_particleCacheMap;
};
