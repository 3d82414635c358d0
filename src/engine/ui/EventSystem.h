#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

class Graphic;

// Turns Input into pointer events each frame. The mouse (its left button) and every touch are
// pointers; each frame the system raycasts the graphics under each pointer, topmost first, and sends
// enter/exit, down/up/click and begin-drag/drag/end-drag to the handlers up the parent chain of the
// hit. A handler that throws is logged and the dispatch goes on. One event system is current: the
// last one enabled.
class EventSystem : public Behaviour {
public:
    static EventSystem* current();

    // Graphics under a screen position (pixels, y up), topmost first: graphics that take raycasts,
    // enabled, on active objects, in enabled canvases, whose rectangle holds the point.
    static std::vector<Graphic*> RaycastAll(Vector2 screenPosition);

    // How far a pressed pointer moves, in pixels, before it drags.
    float dragThreshold() const { return m_dragThreshold; }
    void SetDragThreshold(float px) { m_dragThreshold = px; }

    GameObject* currentSelectedGameObject() const { return m_selected.get(); }
    void SetSelectedGameObject(GameObject* go);
    // The pointer over any graphic this frame (for "is the pointer over the interface").
    bool IsPointerOverGameObject() const;

    // The object up the chain from `go` (itself first) with an enabled component implementing H.
    template <class H>
    static GameObject* FindHandler(GameObject* go);
    // Calls `call` on every enabled H component of `go`; exceptions are logged. False when none.
    template <class H>
    static bool Execute(GameObject* go, const std::function<void(H&)>& call);

    void Update() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Process(PointerEventData& e, bool pressed, bool released, bool cancelled);
    // The frame's typed text and editing keys go to the selected input field.
    void ForwardKeyboard();
    void UpdateHover(PointerEventData& e, GameObject* hit);
    void Release(PointerEventData& e, GameObject* hit, bool cancelled);

    float m_dragThreshold = 5;
    Ref<GameObject> m_selected;
    std::map<int, PointerEventData> m_pointers;
};

template <class H>
GameObject* EventSystem::FindHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            if (c->destroyed() || !dynamic_cast<H*>(c.get())) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
            return t->gameObject();
        }
    }
    return nullptr;
}

template <class H>
bool EventSystem::Execute(GameObject* go, const std::function<void(H&)>& call) {
    if (!go) return false;
    bool any = false;
    // A handler may add or remove components; walk a copy of handles.
    std::vector<Ref<Component>> handlers;
    for (const auto& c : go->components()) {
        if (!c->destroyed() && dynamic_cast<H*>(c.get())) handlers.emplace_back(c.get());
    }
    for (const Ref<Component>& r : handlers) {
        Component* c = r.get();
        if (!c) continue;
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->isActiveAndEnabled()) continue;
        any = true;
        try {
            call(*dynamic_cast<H*>(c));
        } catch (...) {
            Debug::LogException(std::current_exception(), c);
        }
    }
    return any;
}

}  // namespace Engine
