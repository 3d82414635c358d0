/*
 * Turns a click into a choice on the bound dropdown, doing nothing when there is none.
 */
#include "engine/ui/DropdownItem.h"

#include "engine/ui/Dropdown.h"

namespace Engine {

void DropdownItem::Bind(Dropdown* owner, int index) {
    m_owner = owner;
    m_index = index;
}

void DropdownItem::OnPointerClick(PointerEventData&) {
    if (Dropdown* d = m_owner.get()) d->Chosen(m_index);
}

}  // namespace Engine
