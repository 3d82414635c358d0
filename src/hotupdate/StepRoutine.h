#pragma once

#include <coroutine>
#include <exception>
#include <utility>

// A routine advanced by hand, one step per call: it runs until its next `co_await NextStep{}` (or its
// end). The hot update keeps one and advances it once per frame.
class StepRoutine {
public:
    struct promise_type {
        std::exception_ptr exception;
        StepRoutine get_return_object() noexcept {
            return StepRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    StepRoutine() = default;
    StepRoutine(StepRoutine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    StepRoutine& operator=(StepRoutine&& other) noexcept {
        if (this != &other) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    StepRoutine(const StepRoutine&) = delete;
    ~StepRoutine() {
        if (m_handle) m_handle.destroy();
    }

    explicit operator bool() const { return static_cast<bool>(m_handle); }

    // Runs one step; answers whether more steps remain. An exception escaping the routine ends it and
    // is thrown here.
    bool MoveNext() {
        if (!m_handle || m_handle.done()) return false;
        m_handle.resume();
        if (m_handle.promise().exception)
            std::rethrow_exception(std::exchange(m_handle.promise().exception, {}));
        return !m_handle.done();
    }

private:
    explicit StepRoutine(std::coroutine_handle<promise_type> h) : m_handle(h) {}
    std::coroutine_handle<promise_type> m_handle;
};

// Ends the current step; the routine goes on at the next MoveNext.
using NextStep = std::suspend_always;
