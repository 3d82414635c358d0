/*
 * Decides when to send by counting ticks, and when to drop by comparing the last receive time with
 * the connection's clock. Start records the connection's generation, which each tick checks first.
 * The mutex covers only the timer pointer; the counter and the generation are atomics.
 */
#include "net/Heartbeat.h"

#include "net/RemoteConnection.h"

Heartbeat::Heartbeat(RemoteConnection& connection) : m_connection(connection) {}

Heartbeat::~Heartbeat() {
    Stop();
}

void Heartbeat::Start() {
    m_countNextSendTime = 0;
    m_generation = m_connection.generation();
    const NetClock& clock = m_connection.clock();
    auto timer = std::make_unique<Engine::PeriodicTimer>(
        m_connection.ioService(), clock.heartbeatFirst, clock.heartbeatPeriod,
        m_connection.Guard([](RemoteConnection& c) { c.heartbeat().callbackAfterPer5s(); }));
    std::lock_guard guard(m_locker);
    m_timer = std::move(timer);
}

void Heartbeat::Stop() {
    std::unique_ptr<Engine::PeriodicTimer> timer;
    {
        std::lock_guard guard(m_locker);
        // Taken out under the lock but stopped outside it, so a running tick can still lock. A
        // second Stop finds null and does nothing.
        timer = std::move(m_timer);
    }
    if (timer) timer->Stop();
}

bool Heartbeat::IsRunning() const {
    std::lock_guard guard(m_locker);
    return m_timer != nullptr;
}

void Heartbeat::callbackAfterPer5s() {
    // A tick already under way when its connection was replaced belongs to no connection any more.
    if (m_connection.generation() != m_generation) return;
    m_countNextSendTime += kTickSeconds;
    // The counter goes 5, 10, 15, so every third tick sends.
    if (m_countNextSendTime >= SEND_HEARTBEAT_INTERVAL) {
        m_countNextSendTime = 0;
        if (m_connection.isConnect()) m_connection.SendHeartbeat();
    }
    // A socket left unread while the main thread catches up is not a silent server.
    if (!m_connection.receiveHeld() && getElapsedByTick(m_connection.lastRecvTick()) >= NETWORK_TIMOUT) {
        Stop();
        m_connection.DisconnectIf(m_generation);
    }
}

int32_t Heartbeat::getElapsedByTick(int64_t tick) const {
    int64_t elapsed = (m_connection.clock().now() - tick) / NetClock::kTicksPerSecond;
    // Clamped before narrowing: a huge gap must not wrap to a negative number and pass as recent.
    if (elapsed > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(elapsed);
}
