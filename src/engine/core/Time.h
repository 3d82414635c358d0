#pragma once

#include <cstdint>

namespace Engine {

namespace detail {
// The frame clock. Read inline on hot paths (routine waits); written only by the frame driver.
struct FrameClock {
    std::int64_t frameCount = 0;
    double time = 0;          // scaled seconds since start
    double unscaledTime = 0;  // unscaled seconds since start
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double fixedTime = 0;
    double fixedDeltaTime = 0.02;
    double timeScale = 1;
    double maximumDeltaTime = 1.0 / 3.0;
    bool inFixedStep = false;
};
inline FrameClock g_clock;

// Frame deltas are summed in floating point; a wait counts as over when its clock is this close.
inline constexpr double kClockTolerance = 1e-7;
}  // namespace detail

// The frame clock as game code reads it. Inside FixedUpdate, deltaTime is the fixed step.
class Time {
public:
    static float deltaTime() {
        return static_cast<float>(detail::g_clock.inFixedStep ? detail::g_clock.fixedDeltaTime
                                                              : detail::g_clock.deltaTime);
    }
    static float unscaledDeltaTime() { return static_cast<float>(detail::g_clock.unscaledDeltaTime); }
    static float fixedDeltaTime() { return static_cast<float>(detail::g_clock.fixedDeltaTime); }
    static void SetFixedDeltaTime(float seconds);
    static float timeScale() { return static_cast<float>(detail::g_clock.timeScale); }
    // Clamped to 0..kMaxTimeScale; NaN throws std::invalid_argument.
    static void SetTimeScale(float scale);
    static constexpr float kMaxTimeScale = 100;
    static float maximumDeltaTime() { return static_cast<float>(detail::g_clock.maximumDeltaTime); }
    static void SetMaximumDeltaTime(float seconds);
    static float time() { return static_cast<float>(detail::g_clock.time); }
    static double timeAsDouble() { return detail::g_clock.time; }
    static float unscaledTime() { return static_cast<float>(detail::g_clock.unscaledTime); }
    static double unscaledTimeAsDouble() { return detail::g_clock.unscaledTime; }
    static float fixedTime() { return static_cast<float>(detail::g_clock.fixedTime); }
    static bool inFixedTimeStep() { return detail::g_clock.inFixedStep; }
    // The number of the frame being run, from 1; 0 before the first frame.
    static int frameCount() { return static_cast<int>(detail::g_clock.frameCount); }
    // Wall-clock seconds since the clock was reset.
    static float realtimeSinceStartup();

    // The frame driver's side.
    static void Reset();
    static void BeginFrame(double unscaledDelta);
    // Advances to the next fixed step due in this frame; false when there is none.
    static bool NextFixedStep();
};

}  // namespace Engine
