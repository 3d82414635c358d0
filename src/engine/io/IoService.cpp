#include "engine/io/IoService.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <future>

#include "engine/core/Debug.h"
#include "engine/io/RunLoop.h"

namespace Engine {

struct IoService::Impl {
    Impl() : work(asio::make_work_guard(context)) {}
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::atomic<std::thread::id> threadId;
    std::thread thread;
};

namespace Detail {

// The loop of a service, for the socket and timer code of this folder (declared where it is used, so
// that no header has to name the event library).
asio::io_context& ContextOf(IoService& service) {
    return service.impl().context;
}

}  // namespace Detail

void Detail::RunLogging(const std::function<void()>& run) {
    for (;;) {
        try {
            run();
            return;
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
}

IoService::IoService() : m_impl(std::make_unique<Impl>()) {
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->threadId = std::this_thread::get_id();
        Detail::RunLogging([impl] { impl->context.run(); });
    });
}

IoService::~IoService() {
    m_impl->work.reset();
    m_impl->context.stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

IoService& IoService::Shared() {
    // Deliberately never destroyed: objects with static lifetime may still close sockets at exit.
    static IoService* shared = new IoService();
    return *shared;
}

bool IoService::IsServiceThread() const {
    return std::this_thread::get_id() == m_impl->threadId.load();
}

void IoService::Post(std::function<void()> fn) {
    asio::post(m_impl->context, std::move(fn));
}

void IoService::PostAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    auto timer = std::make_shared<asio::steady_timer>(m_impl->context, delay);
    // The timer rides along in the handler, which is all that keeps it alive until it fires.
    timer->async_wait([timer, fn = std::move(fn)](std::error_code) { fn(); });
}

void IoService::Drain() {
    if (IsServiceThread() || m_impl->context.stopped()) return;
    std::promise<void> done;
    auto future = done.get_future();
    asio::post(m_impl->context, [&done] { done.set_value(); });
    future.wait();
}

}  // namespace Engine
