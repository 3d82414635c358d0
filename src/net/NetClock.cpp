#include "net/NetClock.h"

NetClock NetClock::Real() {
    NetClock clock;
    clock.now = [] {
        using namespace std::chrono;
        return duration_cast<duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
                   system_clock::now().time_since_epoch())
            .count();
    };
    return clock;
}

NetClock NetClock::Accelerated(double factor) {
    NetClock clock;
    const auto start = std::chrono::steady_clock::now();
    clock.now = [start, factor] {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Starts a day in, so "long ago" (tick 0) is far in the past as on the real clock.
        return static_cast<std::int64_t>((seconds * factor + 86400.0) * static_cast<double>(kTicksPerSecond));
    };
    clock.heartbeatPeriod =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(5.0 / factor));
    return clock;
}
