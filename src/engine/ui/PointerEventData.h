#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {

class GameObject;

// One pointer (the mouse, or one finger) as the handlers see it. Positions are screen pixels, y up
// from the bottom left, as Input gives them.
struct PointerEventData {
    int pointerId = -1;  // -1: the mouse's left button; fingers keep their touch id
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    // What the pointer is over (the raycast hit), what it pressed, what it drags.
    Ref<GameObject> pointerEnter;
    Ref<GameObject> pointerPress;
    Ref<GameObject> pointerDrag;
    Ref<GameObject> rawPointerPress;  // the hit at the press, whatever handles it
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
};

}  // namespace Engine
