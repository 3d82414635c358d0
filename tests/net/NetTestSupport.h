#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/TcpSocket.h"
#include "net/NetState.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpObject.h"
#include "sproto/SpRpc.h"

namespace NetTest {

// Records every state notification, in order.
class StateRecorder : public INetStateListener {
public:
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override {
        std::lock_guard guard(m_lock);
        m_states.push_back(state);
        m_params.push_back(param);
    }
    std::vector<NetState> states() const {
        std::lock_guard guard(m_lock);
        return m_states;
    }
    std::optional<std::string> lastParam() const {
        std::lock_guard guard(m_lock);
        return m_params.empty() ? std::nullopt : m_params.back();
    }
    bool Saw(NetState s) const {
        for (NetState x : states())
            if (x == s) return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<NetState> m_states;
    std::vector<std::optional<std::string>> m_params;
};

// The server end of one loopback connection, driven by the test: it accepts and sends what it is told.
class RawPeer {
public:
    RawPeer() { m_listener.Listen("127.0.0.1", 0); }
    int port() const { return m_listener.port(); }

    // Takes the next connection off the listen queue; false when none came within a few seconds.
    bool Accept() {
        std::promise<std::unique_ptr<Engine::TcpSocket>> accepted;
        auto future = accepted.get_future();
        m_listener.AsyncAccept([&accepted](std::error_code, std::unique_ptr<Engine::TcpSocket> socket) {
            accepted.set_value(std::move(socket));
        });
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) m_listener.Close();
        m_socket = future.get();
        return m_socket != nullptr;
    }
    bool Send(const std::vector<uint8_t>& bytes) {
        return m_socket && !m_socket->Send(bytes.data(), bytes.size(), std::chrono::seconds(5));
    }
    void Close() {
        if (m_socket) m_socket->ShutdownAndClose();
    }

private:
    Engine::TcpListener m_listener;
    std::unique_ptr<Engine::TcpSocket> m_socket;
};

// Polls cond until it holds, at most a few seconds.
inline bool WaitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The game server's answer to a sayhello sent with the session (error_code 0), framed as the server
// writes it: a 2-byte big-endian length, then the packed envelope.
inline std::vector<uint8_t> SayHelloAnswerFrame(int32_t session) {
    auto server = SpRpc::Create(c2s::sproto, "package");
    server->Attach(s2c::sproto);
    server->AddSession(session, server->hostTypeManager()->GetProtocolByName("sayhello"), 0);
    SpObject value;
    value.Insert("error_code", 0);
    const auto packed = server->Response(session, &value);
    const std::vector<uint8_t> body(packed->Data() + packed->Offset(), packed->Data() + packed->Tail());
    std::vector<uint8_t> frame(body.size() + 2);
    frame[0] = static_cast<uint8_t>(body.size() >> 8);
    frame[1] = static_cast<uint8_t>(body.size() & 0xff);
    std::copy(body.begin(), body.end(), frame.begin() + 2);
    return frame;
}

}  // namespace NetTest
