#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    TouchPhase phase = TouchPhase::Began;
};

// The keys a game reads one by one; everything else a keyboard types arrives as text.
enum class KeyCode {
    Backspace,
    Tab,
    Return,
    Escape,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Home,
    End,
    F3
};

// Pointer and touch state as game code reads it during a frame. A window back-end or a test feeds it
// between frames; a press or release fed before a frame is "down/up this frame" for that one frame.
// Pointer and touch positions are in screen pixels from the bottom-left corner, y upwards, like
// RectTransform corners: the bottom-left pixel is (0, 0), the top-right one (width - 1, height - 1).
class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // The text typed since the previous frame, UTF-8, in typing order. Back-ends add '\b' for each
    // Backspace and '\n' for each Return (repeats included), so an editor that reads only this text
    // applies deletions where they were typed. At most kMaxInputString bytes a frame.
    static const std::string& inputString();
    static constexpr std::size_t kMaxInputString = 4096;

    // The feeding side.
    static void SetTouches(std::vector<Touch> touches);
    static void PressButton(int button);
    static void ReleaseButton(int button);
    static void SetPointerPosition(Vector2 position);
    static void PressKey(KeyCode key);
    static void ReleaseKey(KeyCode key);
    // Bytes that are not UTF-8 become U+FFFD; text beyond the frame's limit is dropped with one error.
    static void AddInputString(std::string_view utf8);

    // The frame driver's side.
    static void Reset();
    static void BeginFrame();
    static void EndFrame();
};

}  // namespace Engine
