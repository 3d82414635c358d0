/*
 * Holds an on/off value and keeps a graphic, a group and listeners in step with it. Scripts,
 * clicks and template fields all change the value through Set. The toggle enters its group's list
 * when enabled and leaves it when disabled or destroyed, because the group holds plain pointers.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/ToggleGroup.h"

namespace Engine {

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    if (on == m_isOn) return;
    // Written before anyone is told: in one group, turning B on while A is on runs A's listeners
    // with false, then B's own with true.
    m_isOn = on;
    ShowGraphic();
    if (on && isActiveAndEnabled()) {
        if (ToggleGroup* g = m_group.get()) g->NotifyToggleOn(this);
    }
    if (notify) m_onValueChanged.Invoke(on);
}

void Toggle::ShowGraphic() {
    if (Graphic* g = m_graphic.get()) g->SetEnabled(m_isOn);
}

void Toggle::SetGraphic(Ref<Graphic> g) {
    m_graphic = std::move(g);
    ShowGraphic();
}

void Toggle::SetGroup(Ref<ToggleGroup> g) {
    // Leave the old group first, or it would go on turning this toggle off.
    if (ToggleGroup* old = m_group.get()) old->Unregister(this);
    m_group = std::move(g);
    if (isActiveAndEnabled()) {
        if (ToggleGroup* group = m_group.get()) {
            group->Register(this);
            if (m_isOn) group->NotifyToggleOn(this);
        }
    }
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable()) return;
    ToggleGroup* g = m_group.get();
    // Only clicks are held back here; SetIsOn(false) can still leave the group with none on.
    if (m_isOn && g && !g->allowSwitchOff()) return;
    SetIsOn(!m_isOn);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = m_group.get()) {
        g->Register(this);
        if (m_isOn) g->NotifyToggleOn(this);
    }
    ShowGraphic();
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (ToggleGroup* g = m_group.get()) g->Unregister(this);
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = m_group.get()) g->Unregister(this);
}

void Toggle::Fields(FieldTable<Toggle>& f) {
    SelectableFields(f);
    f.Add("isOn", &Toggle::SetIsOnWithoutNotify)
        .Get(&Toggle::isOn)
        .Add("graphic", &Toggle::SetGraphic)
        .Add("group", &Toggle::SetGroup);
}

}  // namespace Engine
