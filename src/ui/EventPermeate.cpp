/*
 * Repeats the raycast at the event's position and, when the target is among the hits, runs the
 * target's handler for that event. The three pointer methods differ only in the handler interface
 * they pass to Forward.
 */
#include "ui/EventPermeate.h"

#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

template <class Handler, class Call>
bool EventPermeate::Forward(Engine::PointerEventData& e, Call call) {
    Engine::GameObject* to = target.get();
    if (!to) return false;
    for (Engine::Graphic* hit : Engine::EventSystem::RaycastAll(e.position)) {
        if (hit->gameObject() != to) continue;
        Engine::EventSystem::Execute<Handler>(to, [&](Handler& h) { call(h); });
        // Stops at the first match, so a target hit through two graphics still hears the event
        // once.
        return true;
    }
    return false;
}

void EventPermeate::OnPointerDown(Engine::PointerEventData& e) {
    Forward<Engine::IPointerDownHandler>(e, [&](Engine::IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void EventPermeate::OnPointerUp(Engine::PointerEventData& e) {
    Forward<Engine::IPointerUpHandler>(e, [&](Engine::IPointerUpHandler& h) { h.OnPointerUp(e); });
}

void EventPermeate::OnPointerClick(Engine::PointerEventData& e) {
    Forward<Engine::IPointerClickHandler>(e, [&](Engine::IPointerClickHandler& h) { h.OnPointerClick(e); });
}
