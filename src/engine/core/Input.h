#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    TouchPhase phase = TouchPhase::Began;
};

// Pointer and touch state as game code reads it during a frame. A window back-end or a test feeds it
// between frames; a press or release fed before a frame is "down/up this frame" for that one frame.
class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();

    // The feeding side.
    static void SetTouches(std::vector<Touch> touches);
    static void PressButton(int button);
    static void ReleaseButton(int button);
    static void SetPointerPosition(Vector2 position);

    // The frame driver's side.
    static void Reset();
    static void BeginFrame();
    static void EndFrame();
};

}  // namespace Engine
