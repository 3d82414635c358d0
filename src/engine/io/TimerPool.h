#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Engine {

// A few threads that run timers. A timer's routine runs on one of the pool's threads: the routines of
// different timers may run at the same moment on different threads, the firings of one timer never
// overlap. Nothing here waits for a routine, so timers may be started and stopped from inside one.
class TimerPool {
public:
    explicit TimerPool(unsigned threads = 2);
    // Stops the threads once the routines running on them have returned; timers that have not fired by
    // then never will.
    ~TimerPool();
    TimerPool(const TimerPool&) = delete;
    TimerPool& operator=(const TimerPool&) = delete;

    // One started timer. Dropping the handle stops the timer.
    class Timer {
    public:
        Timer() = default;
        Timer(Timer&&) noexcept = default;
        Timer& operator=(Timer&& other) noexcept;
        ~Timer() { Stop(); }

        // No firing starts after this returns; one already running finishes. Safe from any thread, from
        // inside the timer's own routine, and after the pool is gone.
        void Stop();
        // Whether the timer can still fire: started, not stopped, and not a single firing already made.
        bool active() const;

    private:
        friend class TimerPool;
        struct State;
        std::weak_ptr<State> m_state;
    };

    // Calls fire on a pool thread once `due` has passed, then every `period` when the period is above
    // zero. Negative durations count as zero, and durations beyond a century as a century. A routine
    // that throws is logged; a repeating timer goes on.
    [[nodiscard]] Timer Start(std::chrono::nanoseconds due, std::chrono::nanoseconds period,
                              std::function<void()> fire);

    unsigned threadCount() const;
    bool IsPoolThread() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine
