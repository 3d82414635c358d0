/*
 * Tells whether the calling thread is the main one, using one process-wide atomic id that each
 * adoption overwrites.
 */
#include "engine/core/MainThread.h"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace Engine {

namespace {
std::atomic<std::thread::id>& Adopted() {
    static std::atomic<std::thread::id> id{};
    return id;
}
}  // namespace

bool MainThread::IsCurrent() {
    std::thread::id adopted = Adopted().load(std::memory_order_relaxed);
    // A default id means nothing was adopted; on Linux only the first thread's gettid equals
    // getpid.
    if (adopted == std::thread::id{}) return gettid() == getpid();
    return adopted == std::this_thread::get_id();
}

void MainThread::AdoptCurrent() {
    Adopted().store(std::this_thread::get_id(), std::memory_order_relaxed);
}

}  // namespace Engine
