#pragma once

#include "engine/core/Behaviour.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

class Dropdown;

// One entry of an open dropdown list (or, with index -1, the blocker behind it that closes it).
class DropdownItem : public Behaviour, public IPointerClickHandler {
public:
    void Bind(Dropdown* owner, int index);
    int index() const { return m_index; }

    void OnPointerClick(PointerEventData& e) override;

private:
    Ref<Dropdown> m_owner;
    int m_index = -1;
};

}  // namespace Engine
