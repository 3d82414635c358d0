/*
 * Lists the enabled toggles of a group and, when one reports itself on, turns the rest off.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/ui/Toggle.h"

namespace Engine {

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : m_toggles) {
        if (t->isOn()) out.push_back(t);
    }
    return out;
}

void ToggleGroup::Register(Toggle* t) {
    // SetGroup and OnEnable can both register the same toggle; it is listed once.
    if (std::find(m_toggles.begin(), m_toggles.end(), t) == m_toggles.end()) m_toggles.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
    std::erase(m_toggles, t);
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
    // Turning others off may run code that changes the group; work on a copy.
    const std::vector<Toggle*> toggles = m_toggles;
    for (Toggle* t : toggles) {
        // SetIsOn tells that toggle's listeners too. Turning off does not report back to the
        // group, so this step does not call itself.
        if (t != on && t->isOn()) t->SetIsOn(false);
    }
}

void ToggleGroup::Fields(FieldTable<ToggleGroup>& f) {
    f.Add("allowSwitchOff", &ToggleGroup::SetAllowSwitchOff);
}

}  // namespace Engine
