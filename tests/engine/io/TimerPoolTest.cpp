/*
 * Checks the timers of a thread pool with real threads and short real delays. Start takes a first
 * delay, a period (0 for a single firing) and a routine, and returns a handle with Stop and
 * active. Routines report through atomics or promises, which the test thread polls with WaitFor or
 * waits on before it judges the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/io/TimerPool.h"

namespace {

using namespace std::chrono_literals;

// Tests the condition before the clock, so one that already holds succeeds whatever the limit. A
// timeout gives false and leaves the failure to the caller.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(TimerPool, ARepeatingTimerFiresUntilStoppedAndNeverAfter) {
    Engine::TimerPool pool(2);
    std::atomic<int> ticks{0};
    std::atomic<bool> onPool{true};
    auto timer = pool.Start(0ms, 2ms, [&] {
        // One firing outside the pool's threads turns this false for good.
        onPool = onPool && pool.IsPoolThread();
        ++ticks;
    });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    EXPECT_TRUE(timer.active());
    timer.Stop();
    EXPECT_FALSE(timer.active());
    std::this_thread::sleep_for(5ms);  // a firing that had begun ends
    const int seen = ticks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks, seen);
    EXPECT_TRUE(onPool);
    EXPECT_FALSE(pool.IsPoolThread());
}

TEST(TimerPool, ASingleTimerFiresOnceAfterItsDelay) {
    Engine::TimerPool pool;
    const auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::time_point> fired;
    std::atomic<int> count{0};
    auto timer = pool.Start(30ms, 0ms, [&] {
        // A promise can be set only once, so an unwanted second firing is merely counted and then
        // caught by the check on count below.
        if (++count == 1) fired.set_value(std::chrono::steady_clock::now());
    });
    EXPECT_GE(fired.get_future().get() - start, 30ms);
    EXPECT_TRUE(WaitFor([&] { return !timer.active(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(count, 1);
}

TEST(TimerPool, TimersFireSideBySideOnDifferentThreads) {
    Engine::TimerPool pool(2);
    // Each routine waits for the other one to have begun: with one thread for both this never ends.
    std::atomic<int> begun{0};
    std::atomic<bool> bothAtOnce{false};
    auto routine = [&] {
        ++begun;
        if (WaitFor([&] { return begun >= 2; }, 2s)) bothAtOnce = true;
    };
    auto a = pool.Start(0ms, 0ms, routine);
    auto b = pool.Start(0ms, 0ms, routine);
    ASSERT_TRUE(WaitFor([&] { return !a.active() && !b.active(); }));
    EXPECT_TRUE(bothAtOnce);
}

TEST(TimerPool, StopsFromInsideTheRoutineAndAfterThePoolIsGone) {
    // Declared outside the block so that the handle is still there when the pool has been
    // destroyed.
    Engine::TimerPool::Timer outlives;
    std::atomic<int> ticks{0};
    {
        Engine::TimerPool pool;
        // The routine needs the handle that Start has yet to return, so both share it. The gate
        // holds the first firing back until the assignment is done; without it Stop could run on
        // an empty handle.
        auto self = std::make_shared<Engine::TimerPool::Timer>();
        std::promise<void> started;
        auto gate = started.get_future();
        std::atomic<bool> stoppedInside{false};
        *self = pool.Start(0ms, 1ms, [&, self] {
            gate.wait();  // the handle is in place
            ++ticks;
            self->Stop();
            stoppedInside = true;
        });
        started.set_value();
        ASSERT_TRUE(WaitFor([&] { return stoppedInside.load(); }));
        // Ten periods of 1 ms: a timer that had gone on would have raised ticks above 1.
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(ticks, 1);
        EXPECT_FALSE(self->active());
        // With an hour to go, this timer is still pending when the pool is destroyed.
        outlives = pool.Start(1h, 1h, [] {});
        *self = {};  // the routine holds the handle: let go of the cycle
    }
    EXPECT_FALSE(outlives.active());
    outlives.Stop();
}

TEST(TimerPool, ARoutineThatThrowsIsLoggedAndTheTimerGoesOn) {
    Engine::TimerPool pool;
    std::atomic<int> ticks{0};
    auto timer = pool.Start(0ms, 1ms, [&] {
        // The first two firings throw, so reaching 4 takes a timer that survives both.
        if (++ticks < 3) throw std::runtime_error("tick failed");
    });
    EXPECT_TRUE(WaitFor([&] { return ticks >= 4; }));
}

TEST(TimerPool, DelaysOutOfRangeAreBounded) {
    Engine::TimerPool pool;
    std::atomic<bool> fired{false};
    // The smallest duration is negative and fires at once. The largest is about 292 years; added
    // to the current time it would overflow, yet the timer has to stay pending.
    auto soon = pool.Start(std::chrono::nanoseconds::min(), 0ms, [&] { fired = true; });
    auto never = pool.Start(std::chrono::nanoseconds::max(), std::chrono::nanoseconds::max(), [] {});
    EXPECT_TRUE(WaitFor([&] { return fired.load(); }));
    EXPECT_TRUE(never.active());
}

}  // namespace
