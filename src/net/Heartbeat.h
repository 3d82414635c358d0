#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/io/PeriodicTimer.h"

class RemoteConnection;

// While connected: a "heartbeat" request every 15 seconds, and the connection dropped after 40
// seconds without received data. Ticks every 5 seconds on the connection's completion thread.
class Heartbeat {
public:
    static constexpr int NETWORK_TIMOUT = 40;
    static constexpr int SEND_HEARTBEAT_INTERVAL = 15;
    static constexpr int kTickSeconds = 5;

    explicit Heartbeat(RemoteConnection& connection);
    ~Heartbeat();

    void Start();
    void Stop();
    bool IsRunning() const;

    // One tick of the timer.
    void callbackAfterPer5s();
    // Whole seconds from tick to now on the connection's clock, fraction dropped.
    int32_t getElapsedByTick(int64_t tick) const;

private:
    std::atomic<int32_t> m_countNextSendTime{0};
    std::atomic<uint64_t> m_generation{0};
    std::unique_ptr<Engine::PeriodicTimer> m_timer;
    mutable std::mutex m_locker;
    RemoteConnection& m_connection;
};
