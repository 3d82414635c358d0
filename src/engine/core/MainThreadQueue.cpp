/*
 * Holds posted jobs in one mutex-guarded deque and runs them on the thread that calls a drain.
 * Queue and lane posts meet in Add, both drains in DrainOf, and every removal without running goes
 * through TakeLocked. A lane's count of waiting jobs changes under the queue's lock, together with
 * its entries. Jobs run and dropped jobs are destroyed outside that lock, because either may call
 * back into the queue.
 */
#include "engine/core/MainThreadQueue.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/core/Services.h"

namespace Engine {

MainThreadQueue& MainThreadQueue::instance() {
    // Never destroyed: other threads may post while statics go away. A world reset of the tests drops
    // what waits.
    static MainThreadQueue* queue = new MainThreadQueue();
    [[maybe_unused]] static const bool kept =
        Services::Keep(queue, "Engine::MainThreadQueue", [] { MainThreadQueue::instance().Clear(); });
    return *queue;
}

MainThreadQueue::~MainThreadQueue() = default;

void MainThreadQueue::Post(Job job) {
    Add(nullptr, 0, std::move(job));
}

void MainThreadQueue::Add(Lane* lane, std::uint64_t key, Job job) {
    if (!job) return;
    std::deque<Entry> dropped;  // destroyed after the lock: a job's captures may post again
    std::lock_guard lock(m_mutex);
    if (lane) {
        // With a bound of 2 and A and B waiting, posting C takes A out (count 1), then adds C
        // (count 2).
        if (lane->m_maxWaiting != 0 && lane->m_waiting >= lane->m_maxWaiting) {
            bool first = true;
            dropped = TakeLocked(lane, [&first](const Entry&) { return std::exchange(first, false); });
        }
        ++lane->m_waiting;
    }
    // Numbered and appended under one lock, so serials rise from front to back; the cutoff in
    // DrainOf relies on it.
    m_entries.push_back(Entry{++m_lastSerial, lane, key, std::move(job)});
}

template <class Pick>
std::deque<MainThreadQueue::Entry> MainThreadQueue::TakeLocked(const Lane* lane, Pick drop) {
    // The caller holds m_mutex. Kept entries slide forward in order: taking lane A from A1 B1 A2
    // moves B1 to the front and trims the last two slots.
    std::deque<Entry> taken;
    auto kept = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((!lane || it->lane == lane) && drop(*it)) {
            if (it->lane) --it->lane->m_waiting;
            taken.push_back(std::move(*it));
        } else {
            // Until something is taken, both iterators are equal, and moving a job onto itself
            // could lose it.
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    m_entries.erase(kept, m_entries.end());
    return taken;
}

std::size_t MainThreadQueue::Drain() {
    return DrainOf(nullptr);
}

std::size_t MainThreadQueue::DrainOf(const Lane* lane) {
    // The cutoff for this drain: if 5 and 6 wait and job 5 posts 7, then 6 still runs and 7 stays
    // queued.
    std::uint64_t last = 0;
    {
        std::lock_guard lock(m_mutex);
        last = m_lastSerial;
    }
    std::size_t ran = 0;
    for (;;) {
        // One at a time, under the lock only while taking it: a job may post, drop or end a lane.
        Job job;
        {
            std::lock_guard lock(m_mutex);
            auto it = lane ? std::find_if(m_entries.begin(), m_entries.end(),
                                          [lane](const Entry& e) { return e.lane == lane; })
                           : m_entries.begin();
            if (it == m_entries.end() || it->serial > last) break;
            job = std::move(it->job);
            // Counted out before the job runs, while the lane is sure to exist: the job may
            // destroy its own lane.
            if (it->lane) --it->lane->m_waiting;
            m_entries.erase(it);
        }
        ++ran;
        try {
            job();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    return ran;
}

void MainThreadQueue::Clear() {
    std::deque<Entry> dropped;
    std::lock_guard lock(m_mutex);
    dropped = TakeLocked(nullptr, [](const Entry&) { return true; });
}

std::size_t MainThreadQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

MainThreadQueue::Lane::Lane(std::size_t maxWaiting, MainThreadQueue& queue)
    : m_queue(queue), m_maxWaiting(maxWaiting) {}

MainThreadQueue::Lane::~Lane() {
    Clear();
}

void MainThreadQueue::Lane::Post(Job job, std::uint64_t key) {
    m_queue.Add(this, key, std::move(job));
}

void MainThreadQueue::Lane::Drop(std::uint64_t key) {
    // Zero is the key of unmarked jobs, so matching it would drop all of them.
    if (key == 0) return;
    std::deque<Entry> dropped;
    std::lock_guard lock(m_queue.m_mutex);
    dropped = m_queue.TakeLocked(this, [key](const Entry& e) { return e.key == key; });
}

void MainThreadQueue::Lane::Clear() {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::deque<Entry> dropped;
    std::lock_guard lock(m_queue.m_mutex);
    dropped = m_queue.TakeLocked(this, [](const Entry&) { return true; });
}

std::size_t MainThreadQueue::Lane::Drain() {
    return m_queue.DrainOf(this);
}

std::size_t MainThreadQueue::Lane::waiting() const {
    std::lock_guard lock(m_queue.m_mutex);
    return m_waiting;
}

}  // namespace Engine
