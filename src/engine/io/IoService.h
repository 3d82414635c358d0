#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace Engine {

// An Asio io_context with its own completion thread. Socket completions and timers of everything
// built on the service run on that thread, one at a time.
class IoService {
public:
    IoService();
    ~IoService();
    IoService(const IoService&) = delete;
    IoService& operator=(const IoService&) = delete;

    // The process-wide service, started on first use and kept until the process ends.
    static IoService& Shared();

    asio::io_context& context() { return m_context; }
    bool IsServiceThread() const { return std::this_thread::get_id() == m_threadId.load(); }

    // Runs fn on the completion thread.
    void Post(std::function<void()> fn);
    // Waits until every completion queued before this call has run. Called on the completion thread
    // it returns at once.
    void Drain();

private:
    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::atomic<std::thread::id> m_threadId;
    std::thread m_thread;
};

}  // namespace Engine
