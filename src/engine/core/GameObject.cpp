/*
 * Carries a game object through creation in the active scene, attaching components, switching on
 * and off, and destruction. Attach and RefreshActive share one wake-up rule: Awake runs once, the
 * first time the object is active in the hierarchy, and the scene then enables the behaviour.
 * DestroyNow takes the whole subtree down in separate passes. Game code runs in the middle of
 * these steps and may change the object, so state is checked again after such calls.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Guarded.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace Engine {

GameObject::GameObject(Scene* scene, std::string name) : Object(std::move(name)), m_scene(scene) {}

GameObject* GameObject::Create(std::string name) {
    Scene* scene = Scene::active();
    if (!scene) throw std::logic_error("GameObject::Create needs a running player");
    return scene->NewGameObject(std::move(name), false);
}

GameObject* GameObject::CreateWithRect(std::string name) {
    Scene* scene = Scene::active();
    if (!scene) throw std::logic_error("GameObject::CreateWithRect needs a running player");
    return scene->NewGameObject(std::move(name), true);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    Scene* scene = Scene::active();
    // Unlike the Create functions, a search without an active scene finds nothing instead of
    // throwing.
    return scene ? scene->Find(nameOrPath) : nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    if (auto* t = dynamic_cast<Transform*>(component.get())) {
        // Checked before the component is stored, so a refused second transform leaves the object
        // unchanged and is freed with its unique_ptr.
        if (m_transform) throw std::logic_error("a game object has exactly one transform");
        m_transform = t;
    }
    Component* raw = component.get();
    m_components.push_back(std::move(component));
    auto* b = dynamic_cast<Behaviour*>(raw);
    // On an inactive object the behaviour is only stored; RefreshActive wakes it when the object
    // first becomes active.
    if (!b || !m_activeInHierarchy || m_dying) return;
    // Set before the call, so toggling the object from inside Awake cannot run Awake a second
    // time.
    b->m_awoken = true;
    detail::Guarded(b, [&] { b->Awake(); });
    // Awake may have destroyed, disabled or already enabled the behaviour, or switched the object
    // off, so each condition is tested anew.
    if (!b->destroyed() && b->m_enabled && !b->m_live && m_activeInHierarchy && !m_dying) m_scene->Enable(b);
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active || destroyed()) return;
    m_activeSelf = active;
    RefreshActive();
}

void GameObject::RefreshActive() {
    if (destroyed() || m_dying) return;
    Transform* parent = m_transform->parent();
    bool now = m_activeSelf && (!parent || parent->gameObject()->m_activeInHierarchy);
    // Children depend on this object only through this value, so if it is unchanged the subtree
    // needs no visit. Switching on a child under an inactive parent ends here: now is false, as
    // before.
    if (now == m_activeInHierarchy) return;
    // Stored before any call, so game code reads the new state and a nested SetActive compares
    // against it.
    m_activeInHierarchy = now;
    Ref<GameObject> self(this);
    // Calls may add components or change the hierarchy: walk by index and re-check as we go.
    for (std::size_t i = 0; i < m_components.size() && self; ++i) {
        auto* b = dynamic_cast<Behaviour*>(m_components[i].get());
        if (!b || b->destroyed()) continue;
        if (now) {
            if (!b->m_awoken) {
                b->m_awoken = true;
                detail::Guarded(b, [&] { b->Awake(); });
            }
            if (self && !b->destroyed() && b->m_enabled && !b->m_live && m_activeInHierarchy)
                m_scene->Enable(b);
        } else {
            if (b->m_live) m_scene->Disable(b);
            b->StopAllCoroutines();
        }
    }
    if (!self) return;
    // The children are copied into handles because their calls may destroy or move siblings. Each
    // child reads its current parent again, so one moved meanwhile still gets the right state.
    std::vector<Ref<GameObject>> children;
    for (Transform* child : m_transform->children())
        children.emplace_back(child->gameObject());
    for (auto& child : children) {
        if (child) child->RefreshActive();
    }
}

// False means the visitor asked to stop and is passed up through every level. A skipped inactive
// branch returns true, so its siblings are still visited.
bool GameObject::VisitSubtreeImpl(bool includeInactive,
                                  const std::function<bool(const GameObject&)>& visit) const {
    if (!includeInactive && !m_activeInHierarchy) return true;
    if (!visit(*this)) return false;
    for (Transform* child : m_transform->children()) {
        if (!child->gameObject()->VisitSubtreeImpl(includeInactive, visit)) return false;
    }
    return true;
}

void GameObject::DestroyNow() {
    if (m_dying) return;
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> pending{this};
    while (!pending.empty()) {
        GameObject* go = pending.back();
        pending.pop_back();
        // The whole subtree is marked before any game code runs: from then on Attach and
        // RefreshActive wake nothing in it, and a nested DestroyNow returns at once.
        go->m_dying = true;
        subtree.push_back(go);
        auto& kids = go->m_transform->m_children;
        // Pushed in reverse so they pop in sibling order: with children A and B, A and its
        // descendants are listed before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.push_back((*it)->gameObject());
    }
    // Everyone is disabled before anyone is told of its destruction.
    for (GameObject* go : subtree) {
        for (std::size_t i = 0; i < go->m_components.size(); ++i) {
            auto* b = dynamic_cast<Behaviour*>(go->m_components[i].get());
            if (!b || b->destroyed()) continue;
            if (b->m_live) m_scene->Disable(b);
            b->StopAllCoroutines();
        }
    }
    for (GameObject* go : subtree) {
        for (std::size_t i = 0; i < go->m_components.size(); ++i) {
            auto* b = dynamic_cast<Behaviour*>(go->m_components[i].get());
            // A behaviour that never awoke gets no OnDestroy. The flag set next keeps the call
            // from being made twice.
            if (!b || b->destroyed() || !b->m_awoken || b->m_destroying) continue;
            b->m_destroying = true;
            detail::Guarded(b, [&] { b->OnDestroy(); });
            b->StopAllCoroutines();
        }
    }
    std::vector<Transform*>& siblings = m_transform->SiblingList();
    // Searched from the end: the scene's teardown removes its roots last to first.
    if (auto it = std::find(siblings.rbegin(), siblings.rend(), m_transform); it != siblings.rend()) {
        // A reverse iterator's base is one element further on. In [a, b, c] with it at b,
        // it.base() is c and next(it).base() is b, the one to erase.
        siblings.erase(std::next(it).base());
    }
    // Marking waits until every OnDestroy has run, so GetComponent still finds the subtree's
    // components during those calls.
    for (GameObject* go : subtree) {
        for (auto& c : go->m_components) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) m_scene->LeaveFrameLists(b);
            c->MarkDestroyed();
        }
        go->MarkDestroyed();
        m_scene->ForgetGameObject(go);
    }
}

}  // namespace Engine
