#pragma once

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
    static void SetResolution(int width, int height);
    static int sleepTimeout();
    static void SetSleepTimeout(int value);

    static void Reset();
};

}  // namespace Engine
