/*
 * Keeps the pointer and interactable flags of a control and turns them into one tint on its target
 * graphic. Handlers and setters only store their flag and call Refresh, which works the state out
 * again from all of them. Being selected is recorded as well but has no part in the tint.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace Engine {

void Selectable::Awake() {
    // A control with no target named tints its own graphic, as authored layouts expect.
    if (m_target == nullptr) m_target = GetComponent<Graphic>();
}

void Selectable::SetInteractable(bool v) {
    m_interactable = v;
    Refresh();
}

void Selectable::SetTransition(Transition t) {
    m_transition = t;
    Refresh();
}

void Selectable::SetTargetGraphic(Ref<Graphic> g) {
    // The old target gets its white tint back, since Refresh will no longer reach it and it would
    // keep the last state's colour.
    if (Graphic* old = m_target.get(); old && old != g.get()) old->SetTintColor(Color::white());
    m_target = std::move(g);
    Refresh();
}

// The order of the tests sets the priority: disabled wins over any pointer state. A press dragged
// off the control shows Normal, and Pressed again if the pointer returns while still held.
SelectionState Selectable::currentSelectionState() const {
    if (!m_interactable) return SelectionState::Disabled;
    if (m_down && m_inside) return SelectionState::Pressed;
    if (m_inside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Refresh() {
    Graphic* g = m_target.get();
    if (!g) return;
    // White is the neutral tint, so a switch away from ColorTint leaves no state colour behind.
    if (m_transition != Transition::ColorTint || !isActiveAndEnabled()) {
        g->SetTintColor(Color::white());
        return;
    }
    switch (currentSelectionState()) {
        case SelectionState::Normal:
            g->SetTintColor(m_normal);
            break;
        case SelectionState::Highlighted:
            g->SetTintColor(m_highlighted);
            break;
        case SelectionState::Pressed:
            g->SetTintColor(m_pressed);
            break;
        case SelectionState::Disabled:
            g->SetTintColor(m_disabled);
            break;
    }
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_inside = true;
    Refresh();
}

void Selectable::OnPointerExit(PointerEventData&) {
    m_inside = false;
    Refresh();
}

void Selectable::OnPointerDown(PointerEventData&) {
    m_down = true;
    Refresh();
}

void Selectable::OnPointerUp(PointerEventData&) {
    m_down = false;
    Refresh();
}

void Selectable::OnSelect() {
    m_selected = true;
}

void Selectable::OnDeselect() {
    m_selected = false;
}

void Selectable::OnEnable() {
    Refresh();
}

void Selectable::OnDisable() {
    // Pointer flags are dropped so that a control enabled again does not come back highlighted or
    // pressed from before.
    m_inside = m_down = false;
    Refresh();
}

}  // namespace Engine
