/*
 * Hands a pointer click to the stored action, if there is one.
 */
#include "ui/EventListen.h"

void EventListen::OnPointerClick(Engine::PointerEventData&) {
    if (click) click();
}
