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

struct RoutineState;

// Where a started routine goes on and when: its innermost frame, which waits, may go on in a frame
// later than `frame` once `*clock` has reached `until` (any time at all for the next frame; timed
// waits store their end less the clock tolerance) or, without a clock, once the routine it waits for
// (its state's `awaited`) has ended. The scene keeps these side by side for all its routines, so a
// frame checks and resumes them without touching the state of any; the running routine writes its
// next wait into its own. `state` is null once the routine has ended.
struct RoutineWake {
    const double* clock = &g_clock.time;
    double until = -std::numeric_limits<double>::infinity();
    std::int64_t frame = 0;
    RoutineHandle leaf;
    RoutineState* state = nullptr;
    // Returned, or asked to stop while it ran: whoever resumed it finishes it when it suspends.
    bool finish = false;
};

// One started routine: its outermost frame, where its wake is kept, and what it waits for.
struct RoutineState {
    RoutineState() noexcept { firstWake.state = this; }
    RoutineState(const RoutineState&) = delete;
    RoutineState& operator=(const RoutineState&) = delete;
    ~RoutineState();

    RoutineHandle root;
    Behaviour* owner = nullptr;
    bool done = false;
    bool returned = false;  // the outermost frame has run to its end
    // The started routine the waiting frame waits for (a wait without a clock); only the innermost
    // frame waits, so one per routine, which keeps the frames small.
    std::shared_ptr<RoutineState> awaited;
    // The wake of its first step, run while it is started; the scene keeps a copy from then on.
    RoutineWake firstWake;
    // Its wake now (the first one, then the scene's copy); null once it has ended.
    RoutineWake* wake = &firstWake;

    // Marks its wake as ended and destroys its frames.
    void End();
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

// A routine whose step was interrupted by another one's (a routine started from a running one runs
// at once), on the stack of the call that runs the inner one.
struct RunningLink {
    RoutineWake* wake;
    const RunningLink* outer;
};

// The wake of the routine executing now, where its waits go. The scene sets it with a plain store
// for every routine it resumes; only a routine run inside another's step links the interrupted one,
// so that a routine stopped from an inner one is known to be running. Routines run on the main
// thread only.
struct Running {
    RoutineWake* wake = nullptr;
    const RunningLink* outer = nullptr;
};
inline Running g_running;

// Runs a routine inside whatever runs now (nothing, or the step of another routine), which goes on
// when it suspends.
inline void ResumeNested(RoutineWake& w) {
    const RunningLink here{g_running.wake, g_running.outer};
    g_running = {&w, here.wake ? &here : here.outer};
    w.leaf.resume();  // never throws: the frames keep their exceptions
    g_running = {here.wake, here.outer};
    if (w.finish) [[unlikely]]
        Finish(*w.state);
}

// Runs a just-started routine up to its first wait.
inline void Resume(RoutineState& s) {
    if (s.done || !s.root) return;
    s.firstWake.leaf = s.root;
    ResumeNested(s.firstWake);
}

// Ends a routine now, or as soon as it suspends when it is running.
void Stop(RoutineState& state);

// Whether a waiting routine may go on in the current frame.
inline bool IsDue(const RoutineWake& w) {
    if (g_clock.frameCount <= w.frame) return false;
    if (w.clock) [[likely]]
        return *w.clock >= w.until;
    return !w.state->awaited || w.state->awaited->done;
}

// The waits write the wake of the routine that runs them.
inline void WaitUntil(const double* clock, double until) {
    RoutineWake& w = *g_running.wake;
    w.clock = clock;
    w.until = until;
    w.frame = g_clock.frameCount;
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
        detail::WaitUntil(&detail::g_clock.time, detail::g_clock.time + seconds - detail::kClockTolerance);
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float seconds) : seconds(seconds) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle) const noexcept {
        detail::WaitUntil(&detail::g_clock.unscaledTime,
                          detail::g_clock.unscaledTime + seconds - detail::kClockTolerance);
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(detail::RoutineHandle) const noexcept {
        detail::WaitUntil(&detail::g_clock.time, -std::numeric_limits<double>::infinity());
    }
    void await_resume() const noexcept {}
};

}  // namespace Engine
