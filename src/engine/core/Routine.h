#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "engine/core/RoutinePool.h"
#include "engine/core/Time.h"

namespace Engine {

class Behaviour;
class Routine;

namespace detail {

struct RoutinePromise;
using RoutineHandle = std::coroutine_handle<RoutinePromise>;

// When a waiting routine may go on: in a frame later than `frame`, once `*clock` has reached `until`
// (any time at all for the next frame; timed waits store their end less the clock tolerance), or,
// without a clock, once the routine it waits for (its state's `awaited`) has ended.
struct RoutineWake {
    const double* clock = &g_clock.time;
    double until = -std::numeric_limits<double>::infinity();
    std::int64_t frame = 0;
};

// One started routine: its outermost frame, the innermost frame that is waiting, and what it waits for.
struct RoutineState {
    RoutineHandle root;
    RoutineHandle leaf;
    Behaviour* owner = nullptr;
    bool done = false;
    bool stopRequested = false;
    bool returned = false;  // the outermost frame has run to its end
    // The started routine the waiting frame waits for (a wait without a clock); only the innermost
    // frame waits, so one per routine, which keeps the frames small.
    std::shared_ptr<RoutineState> awaited;
    // The wait its first step ended in. From then on the scene keeps its waits, side by side with
    // those of the other routines, so that a frame checks them all without touching a routine that
    // still waits.
    RoutineWake firstWake;

    ~RoutineState();
    void DestroyFrames();
};

struct RoutinePromise {
    RoutineState* state = nullptr;
    RoutineHandle parent;  // the routine awaiting this one, when nested
    std::exception_ptr exception;

    // Frames come from the routine pool, where routines started one after the other lie side by
    // side for the frame that resumes them all.
    static void* operator new(std::size_t size) { return AllocateRoutineMemory(size); }
    static void operator delete(void* p, std::size_t size) noexcept { FreeRoutineMemory(p, size); }

    Routine get_return_object() noexcept;
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(RoutineHandle h) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

// Ends a routine that returned (logging an escaped exception) or was asked to stop while it ran.
void Finish(RoutineState& state);

// Counts routines ended, so that a scene sees whether its list holds any to drop without reading
// them all. Routines run on the main thread only.
inline std::uint64_t g_routinesEnded = 0;

// A routine whose step was interrupted by another one's (a routine started from a running one runs
// at once), on the stack of the call that runs the inner one.
struct RunningLink {
    RoutineState* state;
    RoutineWake* wake;
    const RunningLink* outer;
};

// The routine executing now and where its next wait goes. The scene sets it with plain stores for
// every routine it resumes; only a routine run inside another's step links the interrupted one, so
// that a routine knows it runs while it is stopped from an inner one.
struct Running {
    RoutineState* state = nullptr;
    RoutineWake* wake = nullptr;
    const RunningLink* outer = nullptr;
};
inline Running g_running;

bool IsRunning(const RoutineState& s) noexcept;

// Runs a routine inside whatever runs now (nothing, or the step of another routine), restoring that
// one when it suspends; its wait goes to `wake`.
inline void ResumeNested(RoutineState& s, RoutineWake& wake) {
    const RunningLink here{g_running.state, g_running.wake, g_running.outer};
    g_running = {&s, &wake, here.state ? &here : here.outer};
    s.leaf.resume();  // never throws: the frames keep their exceptions
    g_running = {here.state, here.wake, here.outer};
    if (s.returned | s.stopRequested) [[unlikely]]
        Finish(s);
}

// Runs a just-started routine up to its first wait, if it still runs.
inline void Resume(RoutineState& s) {
    if (!s.done && s.leaf) ResumeNested(s, s.firstWake);
}

// Ends a routine now, or as soon as it suspends when it is running.
void Stop(RoutineState& state);

// Whether a waiting routine may go on in the current frame.
inline bool IsDue(const RoutineWake& w, const RoutineState& s) {
    if (g_clock.frameCount <= w.frame) return false;
    if (w.clock) [[likely]]
        return *w.clock >= w.until;
    return !s.awaited || s.awaited->done;
}

}  // namespace detail

// The return type of a routine: a coroutine started with Behaviour::StartCoroutine, or awaited from
// another routine (which then runs it at once and goes on when it has finished). A routine made but
// never started or awaited does nothing.
class Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (m_handle) m_handle.destroy();
    }

    struct NestedAwaiter {
        detail::RoutineHandle inner;
        bool await_ready() const noexcept { return !inner || inner.done(); }
        std::coroutine_handle<> await_suspend(detail::RoutineHandle outer) noexcept;
        void await_resume() const;
    };
    NestedAwaiter operator co_await() & noexcept { return {m_handle}; }
    NestedAwaiter operator co_await() && noexcept { return {m_handle}; }

    detail::RoutineHandle release() noexcept { return std::exchange(m_handle, {}); }

private:
    friend struct detail::RoutinePromise;
    explicit Routine(detail::RoutineHandle h) noexcept : m_handle(h) {}
    detail::RoutineHandle m_handle;
};

// A started routine, as StartCoroutine returns it: pass it to StopCoroutine, or co_await it from
// another routine to wait until it has finished (or was stopped).
class Coroutine {
public:
    Coroutine() = default;
    bool running() const { return m_state && !m_state->done; }
    explicit operator bool() const { return m_state != nullptr; }

    struct Awaiter {
        std::shared_ptr<detail::RoutineState> target;
        bool await_ready() const noexcept { return !target || target->done; }
        void await_suspend(detail::RoutineHandle h) const noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return {m_state}; }

private:
    friend class Behaviour;
    explicit Coroutine(std::shared_ptr<detail::RoutineState> s) : m_state(std::move(s)) {}
    std::shared_ptr<detail::RoutineState> m_state;
};

// Waits: each ends in a later frame than the one it began in, in the first frame whose clock has
// reached the given time. WaitForSeconds counts scaled time, WaitForSecondsRealtime unscaled time.
struct WaitForSeconds {
    explicit WaitForSeconds(float seconds) : seconds(seconds) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle) const noexcept {
        *detail::g_running.wake = {&detail::g_clock.time,
                                   detail::g_clock.time + seconds - detail::kClockTolerance,
                                   detail::g_clock.frameCount};
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float seconds) : seconds(seconds) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle) const noexcept {
        *detail::g_running.wake = {&detail::g_clock.unscaledTime,
                                   detail::g_clock.unscaledTime + seconds - detail::kClockTolerance,
                                   detail::g_clock.frameCount};
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle) const noexcept {
        *detail::g_running.wake = {&detail::g_clock.time, -std::numeric_limits<double>::infinity(),
                                   detail::g_clock.frameCount};
    }
    void await_resume() const noexcept {}
};

}  // namespace Engine
