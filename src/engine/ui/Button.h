#pragma once

#include "engine/core/Listeners.h"
#include "engine/ui/Selectable.h"

namespace Engine {

// A control that answers a click (a press and release over it) with its onClick event.
class Button : public Selectable, public IPointerClickHandler {
public:
    Listeners<void()>& onClick() { return m_onClick; }
    // Clicks the button from code; nothing happens when it is not interactable.
    void Press();

    void OnPointerClick(PointerEventData& e) override;

    static void Fields(FieldTable<Button>& f) { SelectableFields(f); }

private:
    Listeners<void()> m_onClick;
};

}  // namespace Engine
