#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"

namespace Engine {

class Toggle;

// Toggles of one group exclude each other: turning one on turns the others off. Unless switching off
// is allowed, clicking the toggle that is on leaves it on.
class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff() const { return m_allowSwitchOff; }
    void SetAllowSwitchOff(bool v) { m_allowSwitchOff = v; }

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;

    static void Fields(FieldTable<ToggleGroup>& f);

private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyToggleOn(Toggle* t);

    bool m_allowSwitchOff = false;
    std::vector<Toggle*> m_toggles;
};

}  // namespace Engine
