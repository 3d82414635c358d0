#include "ui/ParticleManager.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/UiAssets.h"
#include "resources/registry/ResourceManager.h"
#include "ui/ParticleTimer.h"

ParticleManager& ParticleManager::instance() {
    return Engine::Services::Get<ParticleManager>([] { return new ParticleManager(); },
                                                  [] { instance().ResetForTests(); },
                                                  Engine::Services::Lifetime::Kept);
}

Engine::Transform* ParticleManager::Root() {
    if (Engine::Transform* root = m_particleRoot.get()) return root;
    m_particleRoot = Engine::GameObject::Create(kRootName)->transform();
    return m_particleRoot.get();
}

Engine::GameObject* ParticleManager::PlayParticle(std::int32_t resId, float duration, bool cache) {
    Engine::Ref<ParticleTimer> timer = m_particleCache.Get(resId);
    Engine::GameObject* effect = timer ? timer->gameObject() : nullptr;
    if (!effect) {
        // A timer whose object died while it waited is gone from the cache with the Get above.
        timer = nullptr;
        effect = ResourceManager::instance().InstantiateGameObject(resId);
        if (!effect) return nullptr;
    }
    if (duration > 0 && cache) {
        if (!timer) {
            timer = effect->AddComponent<ParticleTimer>();
            timer->m_id = resId;
        }
        timer->onFinishedCallBack = [this](std::int32_t id, ParticleTimer* t) { m_particleCache.Add(id, t); };
        timer->m_time = duration;
        effect->SetActive(true);
    } else if (duration > 0) {
        Engine::Object::Destroy(effect, duration);
    }
    effect->transform()->SetParent(Root(), false);
    return effect;
}

void ParticleManager::ClearCache() {
    if (Engine::Transform* root = m_particleRoot.get()) {
        // A playing cached effect would finish as it is destroyed and hand its timer back to the cache
        // just emptied; the effects under the root go with it, so none of them may return.
        for (ParticleTimer* timer : root->gameObject()->GetComponentsInChildren<ParticleTimer>(true))
            timer->onFinishedCallBack = nullptr;
        Engine::Object::Destroy(root->gameObject());
    }
    // The old root goes at the end of the frame; effects played before then get a new one.
    m_particleRoot = nullptr;
    m_particleCache.Clear();
}

void ParticleManager::RegisterComponents() {
    Engine::RegisterComponent<ParticleTimer>("ParticleTimer");
    // Effects name their sprites and textures the way the interface's templates do.
    Engine::ParticleSystem::SetAssetFinders(
        [](std::string_view name) { return Engine::UiAssets::FindSprite(name); },
        [](std::string_view name) { return Engine::UiAssets::FindTexture(name); });
}

void ParticleManager::ResetForTests() {
    m_particleCache.m_particleCacheMap.clear();
    m_particleRoot = nullptr;
}
