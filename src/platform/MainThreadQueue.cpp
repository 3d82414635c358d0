/*
 * Passes closures between threads through one mutex-guarded vector, which a drain takes over whole
 * by swapping it out.
 */
#include "platform/MainThreadQueue.h"

#include <exception>

#include "engine/core/Debug.h"

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(fn));
}

void MainThreadQueue::Drain() {
    std::vector<std::function<void()>> jobs;
    {
        // The lock covers the swap alone, so a running job may call Post or Clear without
        // deadlocking.
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (auto& job : jobs) {
        try {
            job();
        } catch (...) {
            Engine::Debug::LogException(std::current_exception());
        }
    }
}

void MainThreadQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_jobs.clear();
}

bool MainThreadQueue::empty() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.empty();
}
