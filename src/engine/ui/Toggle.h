#pragma once

#include "engine/core/Listeners.h"
#include "engine/ui/Selectable.h"

namespace Engine {

class ToggleGroup;

// An on/off control. Its graphic (a check mark) shows while it is on; a click flips it, and every
// change of value is announced with onValueChanged.
class Toggle : public Selectable, public IPointerClickHandler {
public:
    bool isOn() const { return m_isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    const Ref<Graphic>& graphic() const { return m_graphic; }
    void SetGraphic(Ref<Graphic> g);
    const Ref<ToggleGroup>& group() const { return m_group; }
    void SetGroup(Ref<ToggleGroup> g);
    Listeners<void(bool)>& onValueChanged() { return m_onValueChanged; }

    void OnPointerClick(PointerEventData& e) override;

    static void Fields(FieldTable<Toggle>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Set(bool on, bool notify);
    void ShowGraphic();

    bool m_isOn = true;
    Ref<Graphic> m_graphic;
    Ref<ToggleGroup> m_group;
    Listeners<void(bool)> m_onValueChanged;
};

}  // namespace Engine
