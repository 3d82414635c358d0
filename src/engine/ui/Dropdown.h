#pragma once

#include <string>
#include <vector>

#include "engine/core/Listeners.h"
#include "engine/ui/Selectable.h"

namespace Engine {

class GameObject;
class Text;

// A choice among text options. The caption shows the chosen option; a click opens a list of every
// option below the control, drawn over the rest of its canvas, and a click on an item chooses it
// (a click anywhere else closes the list). Each change of value is announced with onValueChanged.
class Dropdown : public Selectable, public IPointerClickHandler {
public:
    const std::vector<std::string>& options() const { return m_options; }
    void SetOptions(std::vector<std::string> options);
    void AddOptions(const std::vector<std::string>& options);
    void ClearOptions();
    int value() const { return m_value; }
    // Clamped to the options; a change is announced.
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    const Ref<Text>& captionText() const { return m_caption; }
    void SetCaptionText(Ref<Text> t);
    Listeners<void(int)>& onValueChanged() { return m_onValueChanged; }

    bool isExpanded() const { return m_list != nullptr; }
    // The open list (its items are its children, in option order), or null.
    GameObject* list() const { return m_list.get(); }
    void Show();
    void Hide();

    void OnPointerClick(PointerEventData& e) override;

    static void Fields(FieldTable<Dropdown>& f);

protected:
    void OnDisable() override;

private:
    friend class DropdownItem;
    void Set(int v, bool notify);
    void RefreshCaption();
    void Chosen(int index);

    std::vector<std::string> m_options;
    int m_value = 0;
    Ref<Text> m_caption;
    Ref<GameObject> m_list, m_blocker;
    Listeners<void(int)> m_onValueChanged;
};

}  // namespace Engine
