/*
 * Keeps the display size and sleep setting in one process-wide state of atomics, and calls the
 * resize listeners when a newly set size differs from the stored one.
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
    Listeners<void()> resized;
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

void Screen::SetResolution(int width, int height) {
    // Sizes below 1 are raised to 1, so (0, -5) is stored as 1 by 1.
    const int w = std::max(width, 1), h = std::max(height, 1);
    const bool changed = State().width.exchange(w) != w;
    // The height exchange stands first because || would skip it, and lose the new height, whenever
    // the width had changed.
    if ((State().height.exchange(h) != h) || changed) State().resized.Invoke();
}

ListenerId Screen::AddResolutionListener(std::function<void()> listener) {
    return State().resized.Add(std::move(listener));
}

void Screen::RemoveResolutionListener(ListenerId id) {
    State().resized.Remove(id);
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
