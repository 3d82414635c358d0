#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Engine {

class Transform;
class Scene;

namespace detail {
// The game object whose component is being constructed, so constructors can use gameObject().
GameObject*& ConstructingOwner();
}  // namespace detail

// An object in the scene: a name, an active switch, a transform (always its first component) and
// other components. Made with Create; owned by its scene.
class GameObject final : public Object {
public:
    // A new root object in the active scene, with a Transform (or a RectTransform).
    static GameObject* Create(std::string name = "GameObject");
    static GameObject* CreateWithRect(std::string name = "GameObject");
    // The first active object with this name, or the object at this path ("a/b/c"; a leading "/"
    // anchors it at a root), in the active scene.
    static GameObject* Find(std::string_view nameOrPath);

    Transform* transform() const { return m_transform; }
    Scene* scene() const { return m_scene; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        GameObject*& owner = detail::ConstructingOwner();
        GameObject* previous = owner;
        owner = this;
        std::unique_ptr<T> made;
        try {
            made = std::make_unique<T>(std::forward<Args>(args)...);
        } catch (...) {
            owner = previous;
            throw;
        }
        owner = previous;
        T* raw = made.get();
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            static_cast<Behaviour*>(raw)->m_calls = Behaviour::FrameCallsOf<T>();
        }
        Attach(std::move(made));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        }
        return out;
    }

    // Searches this object and then its descendants, depth first in sibling order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            for (T* t : go.GetComponents<T>())
                out.push_back(t);
            return true;
        });
        return out;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

protected:
    Scene* sceneOf() const override { return m_scene; }
    void DestroyNow() override;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    friend class Behaviour;

    GameObject(Scene* scene, std::string name);

    void Attach(std::unique_ptr<Component> component);
    // Re-evaluates activeInHierarchy below a change and makes the enable/disable calls.
    void RefreshActive();
    template <class F>
    void VisitSubtree(bool includeInactive, F&& visit) const;
    bool VisitSubtreeImpl(bool includeInactive, const std::function<bool(const GameObject&)>& visit) const;

    Scene* m_scene;
    Transform* m_transform = nullptr;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_dying = false;
    int m_sceneIndex = -1;
    std::vector<std::unique_ptr<Component>> m_components;
};

template <class F>
void GameObject::VisitSubtree(bool includeInactive, F&& visit) const {
    VisitSubtreeImpl(includeInactive, std::function<bool(const GameObject&)>(std::forward<F>(visit)));
}

template <class T>
T* Component::GetComponent() const {
    return m_gameObject->GetComponent<T>();
}

}  // namespace Engine
