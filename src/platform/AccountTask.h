#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/core/Routine.h"

// The answer of one asynchronous account operation: pending until the account service settles it,
// then a value or a failure. Settled on the main thread only, so a routine can wait for it:
//
//     AccountProfile profile = co_await sdk.GetProfile();   // a failure is thrown here
//
// Copies share the one answer; the operation keeps a copy to settle, the caller one to wait on. The
// first Complete or Fail wins and later ones are ignored, so a late answer of a service cannot
// overwrite a cancellation.
template <class T>
class AccountTask {
public:
    AccountTask() : m_state(std::make_shared<State>()) {}

    static AccountTask Completed(T value) {
        AccountTask t;
        t.Complete(std::move(value));
        return t;
    }
    static AccountTask Failed(std::exception_ptr error) {
        AccountTask t;
        t.Fail(std::move(error));
        return t;
    }
    template <class E>
    static AccountTask Failed(E error) {
        return Failed(std::make_exception_ptr(std::move(error)));
    }

    void Complete(T value) const {
        if (m_state->done) return;
        m_state->value.emplace(std::move(value));
        m_state->done = true;
    }
    void Fail(std::exception_ptr error) const {
        if (m_state->done) return;
        m_state->error = error ? std::move(error) : std::make_exception_ptr(std::runtime_error("failed"));
        m_state->done = true;
    }

    bool done() const { return m_state->done; }
    bool succeeded() const { return m_state->done && !m_state->error; }
    bool failed() const { return m_state->done && m_state->error; }
    std::exception_ptr error() const { return m_state->error; }
    // The value of a task that succeeded; throws the failure of one that failed, and std::logic_error
    // for one still pending.
    const T& value() const {
        if (!m_state->done) throw std::logic_error("the account operation has not finished");
        if (m_state->error) std::rethrow_exception(m_state->error);
        return *m_state->value;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };

    // Waits in a nested routine of its own, so the waiting routine resumes in the first frame after
    // the answer came, like any other wait of the engine.
    static Engine::Routine WaitFor(std::shared_ptr<State> state) {
        while (!state->done)
            co_await Engine::NextFrame{};
    }

public:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->done; }
        std::coroutine_handle<> await_suspend(Engine::detail::RoutineHandle outer) {
            m_wait.emplace(WaitFor(m_state));
            m_nested.emplace(m_wait->operator co_await());
            return m_nested->await_suspend(outer);
        }
        T await_resume() {
            if (m_nested) m_nested->await_resume();
            if (m_state->error) std::rethrow_exception(m_state->error);
            return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        std::optional<Engine::Routine> m_wait;
        std::optional<Engine::Routine::NestedAwaiter> m_nested;
    };
    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    std::shared_ptr<State> m_state;
};
