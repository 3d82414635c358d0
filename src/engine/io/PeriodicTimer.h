#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "engine/io/IoService.h"

namespace Engine {

// A timer that calls its routine on the service thread after `first` and then every `period`.
class PeriodicTimer {
public:
    PeriodicTimer(IoService& service, std::chrono::nanoseconds first, std::chrono::nanoseconds period,
                  std::function<void()> tick);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // No tick starts after this returns; a tick already running on the service thread finishes.
    // Safe from any thread, including from inside the tick.
    void Stop();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace Engine
