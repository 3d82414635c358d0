#include "engine/io/TimerPool.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/io/RunLoop.h"

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

// Far enough for any caller, near enough that adding it to the clock cannot overflow.
constexpr std::chrono::nanoseconds kLongest = std::chrono::hours(24 * 365 * 100);

std::chrono::nanoseconds Bounded(std::chrono::nanoseconds d) {
    return std::clamp(d, std::chrono::nanoseconds::zero(), kLongest);
}

thread_local const TimerPool::Impl* t_pool = nullptr;

}  // namespace

struct TimerPool::Impl {
    Impl() : work(asio::make_work_guard(context)) {}
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::vector<std::thread> threads;
};

// Everything of one timer. The pending wait holds the state; handles only look at it, so a timer ends
// with its last wait and no handle can keep an Asio object past the pool's life.
struct TimerPool::Timer::State : std::enable_shared_from_this<State> {
    State(asio::io_context& context, std::chrono::nanoseconds p, std::function<void()> fn)
        : timer(asio::make_strand(context)), period(p), fire(std::move(fn)) {}

    // On the timer's strand (or before anything else can see the timer).
    void Arm(Clock::time_point at) {
        timer.expires_at(at);
        timer.async_wait([self = shared_from_this()](std::error_code ec) { self->Fired(ec); });
    }

    void Fired(std::error_code ec) {
        if (ec || stopped) {
            done = true;
            return;
        }
        const auto due = timer.expiry();
        try {
            fire();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
        if (period.count() == 0 || stopped) {
            done = true;
            return;
        }
        // Keep to the schedule; a firing that overran skips the turns it missed.
        auto next = due + period;
        const auto now = Clock::now();
        if (next < now) next = now;
        Arm(next);
    }

    asio::steady_timer timer;  // touched on its strand only
    const std::chrono::nanoseconds period;
    std::function<void()> fire;
    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
};

TimerPool::TimerPool(unsigned threads) : m_impl(std::make_unique<Impl>()) {
    threads = std::max(threads, 1u);
    for (unsigned i = 0; i < threads; ++i) {
        m_impl->threads.emplace_back([impl = m_impl.get()] {
            t_pool = impl;
            Detail::RunLogging([impl] { impl->context.run(); });
        });
    }
}

TimerPool::~TimerPool() {
    m_impl->work.reset();
    m_impl->context.stop();
    for (auto& t : m_impl->threads) {
        if (t.joinable()) t.join();
    }
}

TimerPool::Timer TimerPool::Start(std::chrono::nanoseconds due, std::chrono::nanoseconds period,
                                  std::function<void()> fire) {
    auto state = std::make_shared<Timer::State>(m_impl->context, Bounded(period), std::move(fire));
    const auto at = Clock::now() + Bounded(due);
    Timer handle;
    handle.m_state = state;
    asio::post(state->timer.get_executor(), [state, at] {
        if (state->stopped) {
            state->done = true;
        } else {
            state->Arm(at);
        }
    });
    return handle;
}

unsigned TimerPool::threadCount() const {
    return static_cast<unsigned>(m_impl->threads.size());
}

bool TimerPool::IsPoolThread() const {
    return t_pool == m_impl.get();
}

TimerPool::Timer& TimerPool::Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        Stop();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void TimerPool::Timer::Stop() {
    auto state = m_state.lock();
    m_state.reset();
    if (!state || state->stopped.exchange(true)) return;
    // The wait ends now rather than at its time, so stopped timers do not pile up in the pool.
    asio::post(state->timer.get_executor(), [state] { state->timer.cancel(); });
}

bool TimerPool::Timer::active() const {
    auto state = m_state.lock();
    return state && !state->stopped && !state->done;
}

}  // namespace Engine
