/*
 * Ties a callback to the engine's frame through a component on its own scene object, from Make
 * until Release.
 */
#include "platform/AccountSdkPump.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

Engine::Ref<AccountSdkPump> AccountSdkPump::Make(const std::string& name, std::function<void()> onUpdate) {
    if (!Engine::Scene::active()) {
        Engine::Debug::LogError("account: no scene for the SDK's frame hook " + name);
        return nullptr;
    }
    Engine::GameObject* go = Engine::GameObject::Create(name);
    auto* pump = go->AddComponent<AccountSdkPump>();
    pump->m_onUpdate = std::move(onUpdate);
    return Engine::Ref<AccountSdkPump>(pump);
}

void AccountSdkPump::Release(Engine::Ref<AccountSdkPump>& pump) {
    if (AccountSdkPump* p = pump.get()) {
        // Emptied before Destroy, so an Update that still comes before the object is gone does
        // nothing.
        p->m_onUpdate = nullptr;
        Engine::Object::Destroy(p->gameObject());
    }
    // The caller's reference is cleared too, which makes a second Release harmless.
    pump = nullptr;
}

void AccountSdkPump::Update() {
    // A copy, so that the SDK may release the pump from inside its own frame work.
    if (auto onUpdate = m_onUpdate) onUpdate();
}
