#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace Engine {

// Work handed to the main thread: any thread posts a job, the main thread drains the queue and runs
// what was waiting, oldest first. This is the one way other threads (timer pools, network and
// service workers) reach the scene and the scripts, and the way main-thread code defers work to a
// later point of the frame.
//
// The player drains the process's queue (instance()) once a frame, after the Update calls and before
// the routines resume: a job posted before the frame, from another thread, or by an Update, runs in
// that frame, and a routine waiting for its outcome resumes in the same frame. A job posted later in
// the frame (by a routine, a LateUpdate, the render) runs in the next one.
//
// A drain runs the jobs that were waiting when it began, one at a time; a job posted meanwhile, by a
// running job or by another thread, waits for the next drain, so work that posts work cannot hold the
// main thread in one drain. A job that throws is logged as an exception and the others still run.
//
// The jobs of one owner go through a Lane, which keeps them in the queue's order among everyone
// else's and takes them away again: when the owner goes (the lane's end), when it says so (Clear,
// Drop), and beyond the lane's bound (the oldest first).
class MainThreadQueue {
public:
    using Job = std::function<void()>;
    class Lane;

    // The queue the player drains. Never destroyed: threads may still post while statics go away.
    static MainThreadQueue& instance();

    MainThreadQueue() = default;
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. An empty job is ignored.
    void Post(Job job);
    // Main thread: runs the jobs waiting now, in the order they were posted. Answers how many ran.
    std::size_t Drain();
    // Drops every waiting job, lanes' included; none of them runs.
    void Clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    struct Entry {
        std::uint64_t serial = 0;
        Lane* lane = nullptr;  // valid while the entry waits: a lane takes its entries with it
        std::uint64_t key = 0;
        Job job;
    };

    void Add(Lane* lane, std::uint64_t key, Job job);
    // Runs the waiting jobs of `lane` (every job when null).
    std::size_t DrainOf(const Lane* lane);
    // Takes out the waiting entries of `lane` that `drop` picks; the caller destroys them unlocked.
    template <class Pick>
    std::deque<Entry> TakeLocked(const Lane* lane, Pick drop);

    mutable std::mutex m_mutex;
    std::deque<Entry> m_entries;
    std::uint64_t m_lastSerial = 0;
};

// One owner's share of a queue. Its jobs may capture the owner: they never run after the lane is gone.
class MainThreadQueue::Lane {
public:
    // `maxWaiting` bounds the lane's waiting jobs (0: no bound); a post beyond it drops the lane's
    // oldest, so a main thread that stops draining cannot make the queue grow without end.
    explicit Lane(std::size_t maxWaiting = 0, MainThreadQueue& queue = MainThreadQueue::instance());
    // Drops the lane's waiting jobs.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Any thread. `key` marks the job for Drop; 0 marks nothing.
    void Post(Job job, std::uint64_t key = 0);
    // Drops the waiting jobs posted with `key` (not 0).
    void Drop(std::uint64_t key);
    // Drops every waiting job of the lane.
    void Clear();
    // Main thread: runs the lane's waiting jobs now, as the queue's drain would, without running anyone
    // else's (for owners that hand over outside the frames). Answers how many ran.
    std::size_t Drain();
    std::size_t waiting() const;
    std::size_t maxWaiting() const { return m_maxWaiting; }

private:
    friend class MainThreadQueue;
    MainThreadQueue& m_queue;
    const std::size_t m_maxWaiting;
    std::size_t m_waiting = 0;  // under the queue's lock
};

}  // namespace Engine
