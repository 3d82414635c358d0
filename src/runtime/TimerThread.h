#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/Listeners.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/TimerPool.h"

// A timer while it lives: what it was set with and how many firings are still to come.
struct TagTimer {
    std::int64_t dueTime = 0;     // the delay, and for forever timers the period too, in milliseconds
    std::uint32_t loopTimes = 0;  // firings still to come; 999 for forever timers, which never count down
    bool isForever = false;
    std::uint32_t tmrIndex = 0;  // the slot taken when the record was stored
    std::vector<std::any> param;
};

// What one firing carries.
struct TagTimerEvent {
    std::uint32_t idTimeEvent = 0;
    std::vector<std::any> param;
};

// Timers that run on a small pool of threads instead of the frames, so they keep firing while the
// game is paused or slow. A timer is known by a caller-chosen id and fires once, a given number of
// times, or forever. Every system timer that can still fire holds one of MAX_TMR_EVENT slots; with
// none free, a set operation does nothing.
//
// Set and kill come from the main thread, firings arrive on pool threads, several at once; one lock
// guards the slots and the records for all of them. A firing never touches the scene: onTimerEvent
// hands it to the main-thread queue, and listeners hear of it on the main thread, in a frame (see
// AddTimerListener).
class TimerThread {
public:
    static constexpr std::uint32_t MAX_TMR_EVENT = 9999;
    static constexpr const char* LANG_KEY = "TimerThread";
    static constexpr std::uint32_t kForeverLoopTimes = 999;
    // The longest delay a timer takes (about 49.7 days); longer ones wait this long.
    static constexpr std::int64_t kLongestDueTime = 0xfffffffe;
    // Firings waiting for the main thread beyond this many drop the oldest: a main thread that stops
    // draining must not make the queue grow without end.
    static constexpr std::size_t kMaxQueuedEvents = 1024;

    static TimerThread& instance();
    // Stops every timer and forgets the service, as at process start (tests).
    static void ResetForTests();

    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Makes the slots and the records anew (stopping any timer a former Init started), then starts the
    // forever timer 0 with a period of 1000 ms.
    bool Init();

    // A forever timer, first firing after dueTime, then every dueTime (at least every millisecond). An
    // id that is already set is left alone.
    void SetTimer_Loop(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam = {});
    // One firing after dueTime. For an id already counting its firings, one firing more; for a forever
    // id, nothing.
    void SetTimer_Once(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam = {});
    // loopTimes firings, dueTime apart (none asked for counts as one). For an id already set, its record
    // stays as it is and one more system timer starts.
    void SetTimer_NTims(std::uint32_t idTimeEvent, std::int64_t dueTime, std::uint32_t loopTimes,
                        std::vector<std::any> dwParam = {});
    // Stops every system timer of the id and forgets it; an unknown id does nothing. Once this returns,
    // no firing of the id reaches onTimerEvent, and the ones still queued for the main thread are gone.
    void KillTimer(std::uint32_t idTimeEvent);
    // The lowest free slot, or -1 when all are in use (or before Init).
    int FindNullIndex() const;

    // Where a firing goes (on the pool thread that fired): it is queued for the main thread while
    // anyone listens there, and dropped otherwise.
    void onTimerEvent(const TagTimerEvent& timerEvent);

    // Calls listener on the main thread for every firing from now on, when the player drains the
    // main-thread queue in the frame (Engine::MainThreadQueue); without a player, call
    // DispatchTimerEvents yourself. A listener that throws is logged; the others still run.
    Engine::ListenerId AddTimerListener(std::function<void(const TagTimerEvent&)> listener);
    void RemoveTimerListener(Engine::ListenerId id);
    // Main thread: hands every queued firing, oldest first, to the listeners, without waiting for the
    // frame. Answers how many it handed.
    std::size_t DispatchTimerEvents();

    // The record of an id, if it has one.
    std::optional<TagTimer> FindTimer(std::uint32_t idTimeEvent) const;
    std::size_t usedSlotCount() const;
    bool IsSlotUsed(std::uint32_t index) const;

private:
    TimerThread();

    struct Slot {
        bool used = false;
        std::uint32_t id = 0;
        std::uint64_t serial = 0;        // which system timer the slot holds
        std::uint64_t recordSerial = 0;  // which record of the id that timer belongs to
        bool repeating = false;
        Engine::TimerPool::Timer timer;
    };
    struct Record {
        TagTimer timer;
        std::uint64_t serial = 0;
    };

    int FindNullIndexLocked() const;
    void StartLocked(std::uint32_t slot, std::uint32_t id, std::uint64_t recordSerial, std::int64_t dueTime,
                     bool repeating, std::vector<std::any> param);
    void FreeLocked(Slot& slot);
    // The firing handler: the system timer in `slot`, `serial`, fired with its payload.
    void OnEventTimer(const TagTimerEvent& timeEvent, std::uint32_t slot, std::uint64_t serial);

    mutable std::mutex m_lock;
    std::vector<Slot> m_tmrArray;  // empty until Init
    std::unordered_map<std::uint32_t, Record> m_timerStoriage;
    std::uint64_t m_lastSerial = 0;

    Engine::Listeners<void(const TagTimerEvent&)> m_listeners;
    // The firings on their way to the main thread, each marked with its id (plus one: 0 marks none).
    Engine::MainThreadQueue::Lane m_delivery{kMaxQueuedEvents};

    // Last, so it goes first: its threads are joined while the tables they use still exist.
    Engine::TimerPool m_pool{2};
};
