/*
 * Ties a component to its game object, which then answers for its name, transform and scene. The
 * constructor takes the owner from a per-thread slot that must be filled beforehand, and
 * destruction passes the component from the owner's list to the scene.
 */
#include "engine/core/Component.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace detail {
GameObject*& ConstructingOwner() {
    thread_local GameObject* owner = nullptr;
    return owner;
}
}  // namespace detail

Component::Component() : m_gameObject(detail::ConstructingOwner()) {
    if (!m_gameObject) throw std::logic_error("components are made with GameObject::AddComponent");
}

Transform* Component::transform() const {
    return m_gameObject->transform();
}
const std::string& Component::name() const {
    return m_gameObject->name();
}
void Component::SetName(std::string name) {
    m_gameObject->SetName(std::move(name));
}
Scene* Component::sceneOf() const {
    return destroyed() ? nullptr : m_gameObject->scene();
}

void Component::DestroyNow() {
    GameObject* go = m_gameObject;
    MarkDestroyed();
    auto& list = go->m_components;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            // Ownership is taken out before the erase, which would otherwise delete this object
            // while its own method runs.
            std::unique_ptr<Component> self = std::move(*it);
            list.erase(it);
            go->m_scene->Bury(std::move(self));
            return;
        }
    }
}

}  // namespace Engine
