#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// Where the connection reads the time and how often its heartbeat ticks. The product runs on the
// wall clock with a 5-second tick; tests run the same logic on a faster clock.
struct NetClock {
    // The wall clock in 100-nanosecond ticks.
    std::function<std::int64_t()> now;
    // The heartbeat's first tick and its period in real time; each tick counts as 5 seconds.
    std::chrono::nanoseconds heartbeatFirst = std::chrono::milliseconds(1);
    std::chrono::nanoseconds heartbeatPeriod = std::chrono::milliseconds(5000);

    static constexpr std::int64_t kTicksPerSecond = 10'000'000;

    static NetClock Real();
    // A clock that runs `factor` times faster than real time, with the heartbeat period shortened to
    // match, so every time limit of the heartbeat passes `factor` times sooner.
    static NetClock Accelerated(double factor);
};
