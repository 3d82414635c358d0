#include "runtime/TimerThread.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/core/Guarded.h"
#include "engine/core/Services.h"

namespace {

// What a firing of the id is marked with on its way to the main thread.
std::uint64_t DeliveryKey(std::uint32_t idTimeEvent) {
    return std::uint64_t{idTimeEvent} + 1;
}

}  // namespace

// Deliberately never destroyed at exit (the registry does not destroy its services then): pool threads
// may still fire while statics go away.
TimerThread& TimerThread::instance() {
    return Engine::Services::Get<TimerThread>([] { return new TimerThread(); });
}

void TimerThread::ResetForTests() {
    Engine::Services::Drop<TimerThread>();
}

TimerThread::TimerThread() = default;

TimerThread::~TimerThread() {
    std::lock_guard lock(m_lock);
    for (auto& slot : m_tmrArray)
        FreeLocked(slot);
}

bool TimerThread::Init() {
    {
        std::lock_guard lock(m_lock);
        for (auto& slot : m_tmrArray)
            FreeLocked(slot);
        m_tmrArray = std::vector<Slot>(MAX_TMR_EVENT);
        m_timerStoriage.clear();
    }
    SetTimer_Loop(0, 1000, {});
    return true;
}

int TimerThread::FindNullIndex() const {
    std::lock_guard lock(m_lock);
    return FindNullIndexLocked();
}

int TimerThread::FindNullIndexLocked() const {
    for (std::size_t i = 0; i < m_tmrArray.size(); ++i) {
        if (!m_tmrArray[i].used) return static_cast<int>(i);
    }
    return -1;
}

void TimerThread::SetTimer_Loop(std::uint32_t idTimeEvent, std::int64_t dueTime,
                                std::vector<std::any> dwParam) {
    std::lock_guard lock(m_lock);
    const int slot = FindNullIndexLocked();
    if (slot < 0 || m_timerStoriage.contains(idTimeEvent)) return;
    Record& record = m_timerStoriage[idTimeEvent];
    record.timer = {dueTime, kForeverLoopTimes, true, static_cast<std::uint32_t>(slot), dwParam};
    record.serial = ++m_lastSerial;
    StartLocked(static_cast<std::uint32_t>(slot), idTimeEvent, record.serial, dueTime, true,
                std::move(dwParam));
}

void TimerThread::SetTimer_Once(std::uint32_t idTimeEvent, std::int64_t dueTime,
                                std::vector<std::any> dwParam) {
    std::lock_guard lock(m_lock);
    const int slot = FindNullIndexLocked();
    if (slot < 0) return;
    auto it = m_timerStoriage.find(idTimeEvent);
    std::uint64_t recordSerial = 0;
    if (it == m_timerStoriage.end()) {
        Record& record = m_timerStoriage[idTimeEvent];
        record.timer = {dueTime, 1, false, static_cast<std::uint32_t>(slot), dwParam};
        record.serial = recordSerial = ++m_lastSerial;
    } else if (it->second.timer.isForever) {
        return;
    } else {
        ++it->second.timer.loopTimes;
        recordSerial = it->second.serial;
    }
    StartLocked(static_cast<std::uint32_t>(slot), idTimeEvent, recordSerial, dueTime, false,
                std::move(dwParam));
}

void TimerThread::SetTimer_NTims(std::uint32_t idTimeEvent, std::int64_t dueTime, std::uint32_t loopTimes,
                                 std::vector<std::any> dwParam) {
    std::lock_guard lock(m_lock);
    const int slot = FindNullIndexLocked();
    if (slot < 0) return;
    auto it = m_timerStoriage.find(idTimeEvent);
    if (it == m_timerStoriage.end()) {
        it = m_timerStoriage.emplace(idTimeEvent, Record{}).first;
        it->second.timer = {dueTime, loopTimes, false, static_cast<std::uint32_t>(slot), dwParam};
        it->second.serial = ++m_lastSerial;
    }
    StartLocked(static_cast<std::uint32_t>(slot), idTimeEvent, it->second.serial, dueTime, false,
                std::move(dwParam));
}

void TimerThread::KillTimer(std::uint32_t idTimeEvent) {
    std::lock_guard lock(m_lock);
    if (m_timerStoriage.erase(idTimeEvent) == 0) return;
    for (auto& slot : m_tmrArray) {
        if (slot.used && slot.id == idTimeEvent) FreeLocked(slot);
    }
    // Firings still waiting for the main thread are dropped too: a killed timer is heard of no more.
    m_delivery.Drop(DeliveryKey(idTimeEvent));
}

void TimerThread::StartLocked(std::uint32_t slot, std::uint32_t id, std::uint64_t recordSerial,
                              std::int64_t dueTime, bool repeating, std::vector<std::any> param) {
    using std::chrono::milliseconds;
    const milliseconds due(std::clamp<std::int64_t>(dueTime, 0, kLongestDueTime));
    // A period of nothing would keep a pool thread firing without pause.
    const milliseconds period = repeating ? std::max(due, milliseconds(1)) : milliseconds(0);
    Slot& s = m_tmrArray[slot];
    s.used = true;
    s.id = id;
    s.serial = ++m_lastSerial;
    s.recordSerial = recordSerial;
    s.repeating = repeating;
    s.timer = m_pool.Start(due, period,
                           [this, slot, serial = s.serial, payload = TagTimerEvent{id, std::move(param)}] {
                               OnEventTimer(payload, slot, serial);
                           });
}

void TimerThread::FreeLocked(Slot& slot) {
    slot.timer.Stop();
    slot.used = false;
}

void TimerThread::OnEventTimer(const TagTimerEvent& timeEvent, std::uint32_t slot, std::uint64_t serial) {
    {
        std::lock_guard lock(m_lock);
        // A timer killed (or its slot reused) after it began to fire: not ours any more.
        if (slot >= m_tmrArray.size() || !m_tmrArray[slot].used || m_tmrArray[slot].serial != serial) return;
        Slot& s = m_tmrArray[slot];
        const std::uint64_t recordSerial = s.recordSerial;
        if (!s.repeating) FreeLocked(s);  // spent
        auto it = m_timerStoriage.find(timeEvent.idTimeEvent);
        // An id that finished and was set anew is another timer: a leftover firing of the old one has
        // no say over it.
        if (it == m_timerStoriage.end() || it->second.serial != recordSerial) return;
        TagTimer& record = it->second.timer;
        if (record.isForever) {
            // The system timer keeps its period.
        } else if (record.loopTimes >= 2) {
            --record.loopTimes;
            const int next = FindNullIndexLocked();
            // The next firing carries the caller's data again, like the first.
            if (next >= 0)
                StartLocked(static_cast<std::uint32_t>(next), timeEvent.idTimeEvent, recordSerial,
                            record.dueTime, false, record.param);
        } else {
            m_timerStoriage.erase(it);
        }
        // Under the lock, so that a kill that returned has seen every firing it stops.
        onTimerEvent(timeEvent);
    }
}

void TimerThread::onTimerEvent(const TagTimerEvent& timerEvent) {
    if (m_listeners.empty()) return;
    m_delivery.Post([this, timerEvent] { m_listeners.Invoke(timerEvent); },
                    DeliveryKey(timerEvent.idTimeEvent));
}

Engine::ListenerId TimerThread::AddTimerListener(std::function<void(const TagTimerEvent&)> listener) {
    return m_listeners.Add([listener = std::move(listener)](const TagTimerEvent& e) {
        Engine::detail::Guarded(nullptr, [&] { listener(e); });
    });
}

void TimerThread::RemoveTimerListener(Engine::ListenerId id) {
    m_listeners.Remove(id);
}

std::size_t TimerThread::DispatchTimerEvents() {
    // One at a time, so that a listener's kill drops the firings behind; and no more than were
    // waiting, so that a fast timer cannot keep the main thread here.
    return m_delivery.Drain();
}

std::optional<TagTimer> TimerThread::FindTimer(std::uint32_t idTimeEvent) const {
    std::lock_guard lock(m_lock);
    auto it = m_timerStoriage.find(idTimeEvent);
    if (it == m_timerStoriage.end()) return std::nullopt;
    return it->second.timer;
}

std::size_t TimerThread::usedSlotCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(
        std::count_if(m_tmrArray.begin(), m_tmrArray.end(), [](const Slot& s) { return s.used; }));
}

bool TimerThread::IsSlotUsed(std::uint32_t index) const {
    std::lock_guard lock(m_lock);
    return index < m_tmrArray.size() && m_tmrArray[index].used;
}
