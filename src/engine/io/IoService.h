#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Engine {

// An event loop with its own completion thread. Socket completions and timers of everything built
// on the service run on that thread, one at a time.
class IoService {
public:
    IoService();
    ~IoService();
    IoService(const IoService&) = delete;
    IoService& operator=(const IoService&) = delete;

    // The process-wide service, started on first use and kept until the process ends.
    static IoService& Shared();

    bool IsServiceThread() const;

    // Runs fn on the completion thread.
    void Post(std::function<void()> fn);
    // Runs fn on the completion thread once delay has passed; never, when the service stops first.
    void PostAfter(std::chrono::nanoseconds delay, std::function<void()> fn);
    // Waits until every completion queued before this call has run. Called on the completion thread
    // it returns at once.
    void Drain();

    // The loop itself; only the engine's socket and timer code knows what is inside.
    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine
