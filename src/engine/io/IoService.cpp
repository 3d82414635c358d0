#include "engine/io/IoService.h"

#include <asio/post.hpp>

#include <future>

#include "engine/core/Debug.h"

namespace Engine {

IoService::IoService() : m_work(asio::make_work_guard(m_context)) {
    m_thread = std::thread([this] {
        m_threadId = std::this_thread::get_id();
        for (;;) {
            try {
                m_context.run();
                return;
            } catch (...) {
                // A completion that throws must not end the thread every socket depends on.
                Debug::LogException(std::current_exception());
            }
        }
    });
}

IoService::~IoService() {
    m_work.reset();
    m_context.stop();
    if (m_thread.joinable()) m_thread.join();
}

IoService& IoService::Shared() {
    // Deliberately never destroyed: objects with static lifetime may still close sockets at exit.
    static IoService* shared = new IoService();
    return *shared;
}

void IoService::Post(std::function<void()> fn) {
    asio::post(m_context, std::move(fn));
}

void IoService::Drain() {
    if (IsServiceThread() || m_context.stopped()) return;
    std::promise<void> done;
    auto future = done.get_future();
    asio::post(m_context, [&done] { done.set_value(); });
    future.wait();
}

}  // namespace Engine
