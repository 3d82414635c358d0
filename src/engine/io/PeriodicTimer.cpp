/*
 * Calls a routine at a steady pace on the service's event loop, each handler arming the next wait.
 * The constructor posts the first arming and Stop posts the cancel, so the asio timer is used on
 * the loop's thread alone. Handle and queued handlers share one state, which lives until the last
 * of them is gone.
 */
#include "engine/io/PeriodicTimer.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>

namespace Engine {

namespace Detail {
asio::io_context& ContextOf(IoService& service);  // IoService.cpp
}  // namespace Detail

struct PeriodicTimer::State : std::enable_shared_from_this<State> {
    State(IoService& service, std::chrono::nanoseconds p, std::function<void()> fn)
        : timer(Detail::ContextOf(service)), period(p), tick(std::move(fn)) {}

    void Arm(std::chrono::steady_clock::time_point at) {
        timer.expires_at(at);
        timer.async_wait([self = shared_from_this()](std::error_code ec) {
            if (ec || self->stopped) return;
            auto due = self->timer.expiry();
            self->tick();
            if (self->stopped) return;
            // Keep to the schedule; a tick that overran skips the slots it missed.
            auto next = due + self->period;
            auto now = std::chrono::steady_clock::now();
            // With a period of 10 ms, a tick due at 100 that ends at 135 gives 110, already past;
            // the next runs at 135, then 145.
            if (next < now) next = now;
            self->Arm(next);
        });
    }

    asio::steady_timer timer;  // touched on the service thread only
    std::chrono::nanoseconds period;
    std::function<void()> tick;
    std::atomic<bool> stopped{false};
};

PeriodicTimer::PeriodicTimer(IoService& service, std::chrono::nanoseconds first,
                             std::chrono::nanoseconds period, std::function<void()> tick)
    : m_state(std::make_shared<State>(service, period, std::move(tick))) {
    // Taken before posting, so time spent in the queue does not lengthen the first wait.
    auto at = std::chrono::steady_clock::now() + first;
    asio::post(Detail::ContextOf(service), [state = m_state, at] {
        if (!state->stopped) state->Arm(at);
    });
}

PeriodicTimer::~PeriodicTimer() {
    Stop();
}

void PeriodicTimer::Stop() {
    if (!m_state || m_state->stopped.exchange(true)) return;
    asio::post(m_state->timer.get_executor(), [state = m_state] { state->timer.cancel(); });
}

}  // namespace Engine
