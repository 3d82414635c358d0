#include "engine/core/Time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {
std::chrono::steady_clock::time_point& StartTime() {
    static std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}
}  // namespace

void Time::SetFixedDeltaTime(float seconds) {
    detail::g_clock.fixedDeltaTime = std::max(seconds, 0.0001f);
}
void Time::SetTimeScale(float scale) {
    // Past a limit the scaled clock outgrows the fixed step's precision, and fixed steps would never
    // catch up with it; NaN would stop every comparison of the clock.
    if (std::isnan(scale))
        throw std::invalid_argument("the time scale must be a number from 0 to 100, not NaN");
    detail::g_clock.timeScale = std::clamp(scale, 0.0f, kMaxTimeScale);
}
void Time::SetMaximumDeltaTime(float seconds) {
    detail::g_clock.maximumDeltaTime = std::max(seconds, 0.0001f);
}

float Time::realtimeSinceStartup() {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - StartTime()).count();
}

void Time::Reset() {
    detail::g_clock = detail::FrameClock{};
    StartTime() = std::chrono::steady_clock::now();
}

void Time::BeginFrame(double unscaledDelta) {
    detail::FrameClock& c = detail::g_clock;
    unscaledDelta = std::max(unscaledDelta, 0.0);
    ++c.frameCount;
    c.unscaledDeltaTime = unscaledDelta;
    c.deltaTime = unscaledDelta * c.timeScale;
    c.unscaledTime += unscaledDelta;
    c.time += c.deltaTime;
    // A long frame does not replay every fixed step it missed: at most maximumDeltaTime is caught up.
    if (c.time - c.fixedTime > c.maximumDeltaTime + c.fixedDeltaTime) {
        c.fixedTime = c.time - c.maximumDeltaTime;
    }
}

bool Time::NextFixedStep() {
    detail::FrameClock& c = detail::g_clock;
    if (c.fixedTime + c.fixedDeltaTime > c.time + detail::kClockTolerance) {
        c.inFixedStep = false;
        return false;
    }
    c.fixedTime += c.fixedDeltaTime;
    c.inFixedStep = true;
    return true;
}

}  // namespace Engine
