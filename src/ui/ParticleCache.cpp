/*
 * Each id has a queue: Add appends at the back and Get takes from the front, so a timer handed out
 * is no longer listed until it is added again. An emptied queue stays in the map, hence Get's two
 * checks.
 */
#include "ui/ParticleCache.h"

#include "engine/core/GameObject.h"
#include "ui/ParticleTimer.h"

Engine::Ref<ParticleTimer> ParticleCache::Get(std::int32_t id) {
    auto it = m_particleCacheMap.find(id);
    if (it == m_particleCacheMap.end() || it->second.empty()) return nullptr;
    Engine::Ref<ParticleTimer> first = it->second.front();
    it->second.pop_front();
    return first;
}

void ParticleCache::Add(std::int32_t id, ParticleTimer* timer) {
    m_particleCacheMap[id].emplace_back(timer);
}

void ParticleCache::Remove(ParticleTimer* timer) {
    if (!timer) return;
    // Searches only the list of the timer's current m_id, which must therefore still be the id it
    // was added under.
    auto it = m_particleCacheMap.find(timer->m_id);
    if (it == m_particleCacheMap.end()) return;
    it->second.remove_if([timer](const Engine::Ref<ParticleTimer>& t) { return t.get() == timer; });
}

void ParticleCache::Clear() {
    for (auto& [id, timers] : m_particleCacheMap) {
        for (const Engine::Ref<ParticleTimer>& timer : timers) {
            if (ParticleTimer* t = timer.get()) Engine::Object::Destroy(t->gameObject());
        }
        timers.clear();
    }
}
