#pragma once

#include <functional>

#include "engine/core/Listeners.h"

namespace Engine {

struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

// The display the game draws to. Headless players keep the size they are given.
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    // Sets the size; a different size is announced to the resolution listeners (on the calling thread).
    static void SetResolution(int width, int height);
    static ListenerId AddResolutionListener(std::function<void()> listener);
    static void RemoveResolutionListener(ListenerId id);
    static int sleepTimeout();
    static void SetSleepTimeout(int value);

    static void Reset();
};

}  // namespace Engine
