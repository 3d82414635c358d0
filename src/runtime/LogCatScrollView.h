#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/ui/EventHandlers.h"

// The console's viewport: a drag over it scrolls the text, which follows the finger.
class LogCatScrollView : public Engine::Behaviour,
                         public Engine::IBeginDragHandler,
                         public Engine::IDragHandler {
public:
    // Called with how far the text moves up, in screen pixels.
    std::function<void(float)> onScroll;

    void OnBeginDrag(Engine::PointerEventData&) override {}
    void OnDrag(Engine::PointerEventData& e) override;
};
