/*
 * Passes control between a routine's nested frames and ends the routine. Awaiting makes the inner
 * frame the wake's leaf, and its final suspend hands the leaf back to the parent, so a resume
 * enters the innermost frame. A running routine is only flagged; whoever resumed it calls Finish
 * once it suspends.
 */
#include "engine/core/Routine.h"

#include "engine/core/Debug.h"

namespace Engine {
namespace detail {

RoutineState::~RoutineState() {
    End();
}

void RoutineState::End() {
    // Null after the first call, so the destructor can run End again after Finish or Stop.
    if (wake) {
        wake->state = nullptr;
        wake->leaf = {};
        wake = nullptr;
    }
    // Destroying the outermost frame destroys the nested routines it is awaiting with it.
    if (root) root.destroy();
    root = {};
    awaited.reset();
}

Routine RoutinePromise::get_return_object() noexcept {
    return Routine(RoutineHandle::from_promise(*this));
}

std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(RoutineHandle h) noexcept {
    RoutinePromise& p = h.promise();
    if (p.parent) {
        g_running.wake->leaf = p.parent;
        return p.parent;
    }
    p.state->returned = true;
    g_running.wake->finish = true;
    return std::noop_coroutine();
}

void Finish(RoutineState& s) {
    // Taken before End destroys the promise holding it; a routine stopped midway has none to
    // report.
    std::exception_ptr escaped = s.returned ? s.root.promise().exception : nullptr;
    s.done = true;
    s.End();
    if (escaped) Debug::LogException(escaped);
}

namespace {
// The wake of a routine that is running now, the innermost step or one it interrupted, or null.
RoutineWake* RunningWake(const RoutineState& s) noexcept {
    if (g_running.wake && g_running.wake->state == &s) return g_running.wake;
    for (const RunningLink* r = g_running.outer; r; r = r->outer) {
        if (r->wake->state == &s) return r->wake;
    }
    return nullptr;
}
}  // namespace

void Stop(RoutineState& s) {
    if (s.done) return;
    if (RoutineWake* running = RunningWake(s)) {
        // Its frames are still executing, so destroying them here would be undefined behaviour.
        running->finish = true;
        return;
    }
    s.done = true;
    s.End();
}

}  // namespace detail

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(detail::RoutineHandle outer) noexcept {
    detail::RoutinePromise& p = inner.promise();
    p.parent = outer;
    p.state = outer.promise().state;
    detail::g_running.wake->leaf = inner;
    return inner;
}

void Routine::NestedAwaiter::await_resume() const {
    // Rethrown inside the awaiting frame, which may catch it; otherwise it climbs frame by frame
    // to the outermost.
    if (inner && inner.promise().exception) std::rethrow_exception(inner.promise().exception);
}

void Coroutine::Awaiter::await_suspend(detail::RoutineHandle h) const noexcept {
    h.promise().state->awaited = target;
    // Without a clock, IsDue checks the target's done flag instead, from the next frame on.
    detail::WaitUntil(nullptr, 0.0);
}

}  // namespace Engine
