#include "engine/core/Routine.h"

#include "engine/core/Debug.h"

namespace Engine {
namespace detail {

RoutineState::~RoutineState() {
    DestroyFrames();
}

void RoutineState::DestroyFrames() {
    // Destroying the outermost frame destroys the nested routines it is awaiting with it.
    if (root) root.destroy();
    root = {};
    leaf = {};
    awaited.reset();
}

Routine RoutinePromise::get_return_object() noexcept {
    return Routine(RoutineHandle::from_promise(*this));
}

std::coroutine_handle<> RoutinePromise::FinalAwaiter::await_suspend(RoutineHandle h) noexcept {
    RoutinePromise& p = h.promise();
    if (p.parent) {
        p.state->leaf = p.parent;
        return p.parent;
    }
    p.state->returned = true;
    return std::noop_coroutine();
}

void Finish(RoutineState& s) {
    std::exception_ptr escaped = s.returned ? s.root.promise().exception : nullptr;
    s.done = true;
    ++g_routinesEnded;
    s.DestroyFrames();
    if (escaped) Debug::LogException(escaped);
}

bool IsRunning(const RoutineState& s) noexcept {
    if (g_running.state == &s) return true;
    for (const RunningLink* r = g_running.outer; r; r = r->outer) {
        if (r->state == &s) return true;
    }
    return false;
}

void Stop(RoutineState& s) {
    if (s.done) return;
    if (IsRunning(s)) {
        s.stopRequested = true;
        return;
    }
    s.done = true;
    ++g_routinesEnded;
    s.DestroyFrames();
}

}  // namespace detail

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(detail::RoutineHandle outer) noexcept {
    detail::RoutinePromise& p = inner.promise();
    p.parent = outer;
    p.state = outer.promise().state;
    p.state->leaf = inner;
    return inner;
}

void Routine::NestedAwaiter::await_resume() const {
    if (inner && inner.promise().exception) std::rethrow_exception(inner.promise().exception);
}

void Coroutine::Awaiter::await_suspend(detail::RoutineHandle h) const noexcept {
    h.promise().state->awaited = target;
    *detail::g_running.wake = {nullptr, 0.0, detail::g_clock.frameCount};
}

}  // namespace Engine
