#pragma once

#include <functional>
#include <mutex>
#include <vector>

// Work handed to the main thread: any thread posts, the main thread runs what was posted, in order,
// when it drains the queue (once a frame, from an AccountSdkPump). This is how the answers of the
// account service reach the game without touching the scene from another thread.
class MainThreadQueue {
public:
    void Post(std::function<void()> fn);
    // Runs everything posted before the call; work posted meanwhile waits for the next drain. A job
    // that throws is logged and the others still run.
    void Drain();
    // Drops what is waiting (its jobs never run).
    void Clear();
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs;
};
