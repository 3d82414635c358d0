#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/ui/EventHandlers.h"

// Turns pointer clicks on any scene object into one action (PanelMgr::AddClick puts it there). The
// object needs a graphic that takes raycasts, on itself or a child, for the event system to hit it.
class EventListen : public Engine::Behaviour, public Engine::IPointerClickHandler {
public:
    std::function<void()> click;

    void OnPointerClick(Engine::PointerEventData& e) override;
};
