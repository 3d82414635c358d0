#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {
class GameObject;
}

// On a mask that covers the screen: of the presses, releases and clicks it catches, passes on those
// whose raycast reaches `target` (the object itself must take raycasts; a child of it does not
// count), to the target's own handlers, and swallows the rest.
class EventPermeate : public Engine::Behaviour,
                      public Engine::IPointerDownHandler,
                      public Engine::IPointerUpHandler,
                      public Engine::IPointerClickHandler {
public:
    Engine::Ref<Engine::GameObject> target;

    // In templates: "target", a reference to the object.
    static void Fields(Engine::FieldTable<EventPermeate>& f) { f.Add("target", &EventPermeate::target); }

    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;

private:
    // True when the target was among the hits and heard the event.
    template <class Handler, class Call>
    bool Forward(Engine::PointerEventData& e, Call call);
};
