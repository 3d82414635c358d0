/*
 * Holds the display size and sleep setting in one process-wide state, built on first use. Each
 * field is a separate atomic, so a reader on another thread may see a new width with the old
 * height.
 */
#include "engine/core/Screen.h"

#include <algorithm>
#include <atomic>

namespace Engine {

namespace {
struct ScreenState {
    std::atomic<int> width{1280};
    std::atomic<int> height{720};
    std::atomic<int> sleepTimeout{SleepTimeout::SystemSetting};
};
ScreenState& State() {
    static ScreenState state;
    return state;
}
}  // namespace

int Screen::width() {
    return State().width;
}
int Screen::height() {
    return State().height;
}
float Screen::dpi() {
    return 96.0f;
}

// Sizes below 1 are raised to 1: (0, -5) is stored as 1 by 1.
void Screen::SetResolution(int width, int height) {
    State().width = std::max(width, 1);
    State().height = std::max(height, 1);
}

int Screen::sleepTimeout() {
    return State().sleepTimeout;
}
void Screen::SetSleepTimeout(int value) {
    State().sleepTimeout = value;
}

void Screen::Reset() {
    SetResolution(1280, 720);
    State().sleepTimeout = SleepTimeout::SystemSetting;
}

}  // namespace Engine
