#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DevAnswers.h"

class SpTypeManager;
// A development game server on the loopback address: 2-byte big-endian length frames carrying
// packed sproto envelopes with the client's built-in schemas. It answers "sayhello" with error_code 0
// and a msg echoing "what", accepts "heartbeat", can push a "heartbeat" request, and logs every
// message it sees. The fault switches below may be changed while it runs.
// Given a game's own client-to-server schema, it reads every request with it, logs each with its
// fields as JSON and answers it from the answers (an empty response record when they name none).
class DevGameServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;              // 0: the system picks a free one
        bool splitWrites = false;  // every frame written one byte per write
        int coalesceFrames = 0;    // hold answers until this many are ready, then one write (0, 1: off)
        int closeAfterFrames = 0;  // close a connection once it has sent this many frames (0: never)
        bool stopReading = false;  // read nothing from the clients
        bool oversizedOnConnect = false;     // greet each client with a frame too large for its buffer
        bool badBody = false;                // answer every request with a body that does not unpack
        std::chrono::milliseconds delay{0};  // wait this long before each answer
        bool answerTwice = false;            // every answer written twice, as a server that replays would
        bool quiet = false;                  // no line per message (connections and faults still logged)
        std::size_t keepLines = 10000;       // the newest lines lines() answers (0: none kept)
        // The game's client-to-server schema (with its .package header type); none: the built-in ones.
        std::shared_ptr<SpTypeManager> schema;
        DevAnswers::Answers answers;  // by protocol name, read against `schema`
    };
    using LogFn = std::function<void(const std::string&)>;

    // Listens at once; throws std::system_error when the address cannot be bound, and
    // std::invalid_argument when the schema has no .package type.
    explicit DevGameServer(Options options, LogFn log = nullptr);
    DevGameServer() : DevGameServer(Options{}) {}
    ~DevGameServer();
    DevGameServer(const DevGameServer&) = delete;
    DevGameServer& operator=(const DevGameServer&) = delete;

    int port() const { return m_port; }

    void SetSplitWrites(bool on) { m_splitWrites = on; }
    void SetCoalesceFrames(int frames) { m_coalesceFrames = frames; }
    void SetCloseAfterFrames(int frames) { m_closeAfterFrames = frames; }
    void SetStopReading(bool on);
    void SetOversizedOnConnect(bool on) { m_oversizedOnConnect = on; }
    void SetBadBody(bool on) { m_badBody = on; }
    void SetDelay(std::chrono::milliseconds delay) { m_delayMs = static_cast<int>(delay.count()); }
    void SetAnswerTwice(bool on) { m_answerTwice = on; }
    // Quiet: count messages but log nothing (benchmarks).
    void SetQuiet(bool on) { m_quiet = on; }
    // No line per message: sayhello, heartbeat and response lines are neither formatted nor logged.
    void SetMessagesQuiet(bool on) { m_messagesQuiet = on; }

    // To every connected client.
    void PushHeartbeat();
    void PushRaw(std::vector<uint8_t> bytes);
    // A frame whose prefix announces bodyLength bytes, followed by that many bytes.
    void PushOversized(int bodyLength = 8191);
    void CloseClients();

    int connections() const { return m_connections.load(); }  // accepted so far; pushes reach each one
    int openClients() const;
    int framesReceived() const { return m_frames.load(); }
    int sayhelloCount() const { return m_sayhello.load(); }
    int heartbeatCount() const { return m_heartbeats.load(); }
    int requestCount() const { return m_requests.load(); }  // requests of the game's own schema
    // The newest logged lines (at most Options::keepLines), oldest first.
    std::vector<std::string> lines() const;
    // Blocks until cond holds or the time is up; answers cond().
    bool WaitFor(const std::function<bool()>& cond,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The frame a client of the built-in schemas sends for "sayhello" (used by raw peers).
    static std::vector<uint8_t> SayHelloFrame(const std::string& what, int32_t session);

private:
    struct Impl;
    friend struct Impl;
    class Session;
    void Log(const std::string& line);
    bool messagesQuiet() const { return m_quiet || m_messagesQuiet; }

    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    std::atomic<bool> m_splitWrites;
    std::atomic<int> m_coalesceFrames;
    std::atomic<int> m_closeAfterFrames;
    std::atomic<bool> m_stopReading;
    std::atomic<bool> m_oversizedOnConnect;
    std::atomic<bool> m_badBody;
    std::atomic<int> m_delayMs;
    std::atomic<bool> m_answerTwice;
    std::atomic<bool> m_quiet{false};
    std::atomic<bool> m_messagesQuiet{false};
    std::size_t m_keepLines = 10000;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_frames{0};
    std::atomic<int> m_sayhello{0};
    std::atomic<int> m_heartbeats{0};
    std::atomic<int> m_requests{0};
    LogFn m_log;
    mutable std::mutex m_linesLock;
    std::deque<std::string> m_lines;
};
