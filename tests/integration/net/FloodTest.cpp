// The client facade against a hostile server: a raw acceptor on loopback that writes floods of
// empty, unreadable, unknown and valid frames. Whatever it sends, a frame handles a bounded number
// of them, the valid ones arrive once and in order, the log stays small, memory stays bounded, and
// a server that keeps sending what cannot be read loses the connection through its error path.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "net/ClientNet.h"
#include "net/NetTestSupport.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "runtime/GameLogger.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpTypeManager.h"
#include "support/PlayerFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A server on 127.0.0.1 that takes one connection and writes whatever the test hands it, in order,
// on its own thread: the test keeps stepping frames while the kernel's buffers fill.
class HostileServer {
public:
    HostileServer() : m_acceptor(m_io, {asio::ip::make_address("127.0.0.1"), 0}), m_socket(m_io) {
        m_acceptor.async_accept(m_socket, [this](asio::error_code ec) { m_accepted = !ec; });
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~HostileServer() {
        asio::post(m_io, [this] {
            asio::error_code ec;
            m_socket.close(ec);
            m_acceptor.close(ec);
            m_work.reset();
        });
        m_thread.join();
    }
    int port() const { return m_acceptor.local_endpoint().port(); }
    bool WaitAccepted() const {
        return NetTest::WaitUntil([&] { return m_accepted.load(); });
    }
    void Send(Bytes bytes) {
        m_queued += bytes.size();
        asio::post(m_io, [this, b = std::make_shared<Bytes>(std::move(bytes))] {
            m_outbox.push_back(b);
            if (m_outbox.size() == 1) WriteNext();
        });
    }
    // Everything handed over has been written to the socket.
    bool AllWritten() const { return m_written.load() == m_queued.load(); }
    std::size_t written() const { return m_written.load(); }

private:
    void WriteNext() {
        if (m_outbox.empty()) return;
        auto next = m_outbox.front();
        asio::async_write(m_socket, asio::buffer(*next), [this, next](asio::error_code ec, std::size_t n) {
            m_written += n;
            m_outbox.pop_front();
            if (!ec) WriteNext();
        });
    }

    asio::io_context m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work{m_io.get_executor()};
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::socket m_socket;
    std::thread m_thread;
    std::atomic<bool> m_accepted{false};
    std::deque<std::shared_ptr<Bytes>> m_outbox;  // the server thread's
    std::atomic<std::size_t> m_queued{0};
    std::atomic<std::size_t> m_written{0};
};

// What a server holding the client's schemas writes.
struct Wire {
    Wire() {
        server->Attach(s2c::sproto);
        for (int s = 1; s <= 10000; ++s)
            server->AddSession(s, server->hostTypeManager()->GetProtocolByName("sayhello"), 0);
    }
    static Bytes Frame(const Bytes& body) {
        Bytes f{static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size() & 0xFF)};
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }
    static Bytes Packed(SpStream& unpacked) {
        auto packed = SpPacker::Pack(&unpacked);
        return Frame({packed->Data() + packed->Offset(), packed->Data() + packed->Tail()});
    }
    // The answer to the client's sayhello of that session, its msg naming the session.
    Bytes Answer(int session) const {
        SpObject value;
        value.Insert("error_code", 0);
        value.Insert("msg", std::to_string(session));
        auto packed = server->Response(session, &value);
        return Frame({packed->Data() + packed->Offset(), packed->Data() + packed->Tail()});
    }
    // A push of "heartbeat" (no record), with a session when not 0.
    Bytes Push(int session = 0) const {
        auto packed = server->Request("heartbeat", nullptr, session);
        return Frame({packed->Data() + packed->Offset(), packed->Data() + packed->Tail()});
    }
    // A header alone: with a type a request, without one a response.
    Bytes Header(std::optional<int> type, std::optional<int> session) const {
        SpObject header;
        if (type) header.Insert("type", *type);
        if (session) header.Insert("session", *session);
        auto encoded = headerTypes->Codec().Encode(headerTypes->GetType("package").get(), &header);
        encoded->Position(0);
        return Packed(*encoded);
    }
    // A header record that announces two data parts and holds neither.
    static Bytes CutShortHeader() {
        SpStream encoded(16);
        for (uint8_t b : {0x02, 0x00, 0x00, 0x00, 0x00, 0x00})
            encoded.Write(b);
        encoded.Position(0);
        return Packed(encoded);
    }
    static Bytes Empty() { return {0, 0}; }
    static Bytes Garbage() { return Frame({0xFF}); }  // does not unpack

    std::shared_ptr<SpRpc> server = SpRpc::Create(c2s::sproto, "package");
    std::shared_ptr<SpTypeManager> headerTypes = SpTypeManager::Import(s2c::sproto);
};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Flood : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        GameLogger::Init();
    }
    void TearDown() override {
        player.reset();
        GameLogger::Shutdown();
        Engine::Services::ResetForTests();
        Engine::Settings::instance().Clear();
    }

    // Connects the facade to the server with these settings, on a clock the test moves.
    void Connect(const std::map<std::string, std::string>& settings) {
        for (const auto& [key, value] : settings)
            Engine::Settings::instance().Override(key, value);
        net = ClientNet::instance();
        net->Init();
        net->AddNetStateListener(recorder);
        NetClock clock;
        clock.now = [ticks = ticks] { return ticks->load(); };
        net->connection().SetClock(clock);
        ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                       ProtoCallback([this](const std::string&, const SpObjectPtr& value) {
                                           answers.push_back(value ? *(*value)["msg"]->AsString() : "<none>");
                                       }));
        ProtocolProcessor::AddCallback(
            SpRpcOp::Request, "heartbeat",
            ProtoCallback([this](const std::string&, const SpObjectPtr&) { ++pushes; }));
        net->Connect("127.0.0.1", server.port(), false);
        ASSERT_TRUE(StepUntil([&] { return recorder->Saw(NetState::ConnectSuccess); }, 1.0f / 500));
        ASSERT_TRUE(server.WaitAccepted());
    }

    // The client's next sayhello requests (sessions 1, 2, ... on a new connection), so that answers
    // to them are known.
    void Ask(int count) {
        for (int i = 1; i <= count; ++i) {
            auto v = std::make_shared<SpObject>();
            v->Insert("what", std::to_string(i));
            net->Send("sayhello", v);
        }
        player->Step(0.0f);  // the frame's end sends them
    }

    // Steps frames until cond holds, each long enough to pump the receive queue.
    bool StepUntil(const std::function<bool()>& cond, float dt = 0.07f) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            const std::size_t before = answers.size() + static_cast<std::size_t>(pushes);
            player->Step(dt);
            ++steps;
            mostInOneFrame = std::max(mostInOneFrame, answers.size() + pushes - before);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void AdvanceClock(double seconds) { *ticks += static_cast<int64_t>(seconds * NetClock::kTicksPerSecond); }
    std::uintmax_t LogBytes() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(GameLogger::logFileSavePath(), ec);
        return ec ? 0 : size;
    }
    int Entries(const Testing::LogCapture& log, Engine::LogType type, const std::string& fragment) const {
        int n = 0;
        for (const auto& e : log.entries())
            n += e.type == type && e.text.find(fragment) != std::string::npos;
        return n;
    }

    HostileServer server;
    Wire wire;
    ClientNet* net = nullptr;
    std::shared_ptr<NetTest::StateRecorder> recorder = std::make_shared<NetTest::StateRecorder>();
    std::shared_ptr<std::atomic<int64_t>> ticks =
        std::make_shared<std::atomic<int64_t>>(86400 * NetClock::kTicksPerSecond);
    std::vector<std::string> answers;
    int pushes = 0;
    int steps = 0;
    std::size_t mostInOneFrame = 0;
};

constexpr int kBudget = 50;
// Room for the first error of each kind with its stack traces, the connection's own lines and the
// summaries; a flood that logged each of its frames would need megabytes.
constexpr std::uintmax_t kSmallLog = 64 * 1024;

struct FloodCase {
    const char* name;
    int frames;                        // frames the server writes
    std::function<Bytes(Wire&)> make;  // all of them
    int badFrameLimit;
    int answers;  // sayhello answers among them, sessions 1..answers in order
    int garbage;  // frames among them that do not unpack
    bool endsInError;
};

class FloodOfFrames : public Flood, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(FloodOfFrames, EachFrameHandlesItsBudgetAndTheLogStaysSmall) {
    const FloodCase& c = GetParam();
    Connect({{"NetDispatchBudget", std::to_string(kBudget)},
             {"NetBadFrameLimit", std::to_string(c.badFrameLimit)}});
    Ask(c.answers);
    Testing::LogCapture log;
    const std::uintmax_t logBefore = LogBytes();
    server.Send(c.make(wire) + (c.endsInError ? Bytes{} : wire.Push()));  // a push marks the end

    if (c.endsInError) {
        ASSERT_TRUE(StepUntil([&] { return recorder->Saw(NetState::Error); }));
        EXPECT_FALSE(net->isConnect());
        EXPECT_NE(recorder->lastParam().value_or("").find("NetSocket.recvCallback, exp: "),
                  std::string::npos);
        // Closed at the frame past the limit, which the budget reaches only in a later frame.
        EXPECT_GE(steps, (c.badFrameLimit + 1 + kBudget - 1) / kBudget);
    } else {
        ASSERT_TRUE(StepUntil([&] { return pushes == 1; }));
        EXPECT_TRUE(net->isConnect());
        EXPECT_FALSE(recorder->Saw(NetState::Error));
        EXPECT_GE(steps, (c.frames + 1 + kBudget - 1) / kBudget);
    }
    EXPECT_LE(mostInOneFrame, static_cast<std::size_t>(kBudget));
    std::vector<std::string> expected;
    for (int i = 1; i <= c.answers; ++i)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(answers, expected);

    // The first unreadable frame is logged whole; the rest of that second in one line once it is over.
    const int counted = c.endsInError ? c.badFrameLimit : c.garbage - 1;
    EXPECT_EQ(Entries(log, Engine::LogType::Error, "SpRpcResult: SpRpc Dispatch Error"), c.garbage ? 1 : 0);
    AdvanceClock(1.0);
    player->Step(0.07f);
    if (c.garbage) {
        EXPECT_EQ(Entries(log, Engine::LogType::Warning,
                          "... and " + std::to_string(counted) + " more like it in the last second"),
                  1);
    }
    EXPECT_LT(LogBytes() - logBefore, kSmallLog);
    EXPECT_LT(log.entries().size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, FloodOfFrames,
                         ::testing::Values(FloodCase{"ZeroLength", 5000,
                                                     [](Wire&) {
                                                         Bytes b;
                                                         for (int i = 0; i < 5000; ++i)
                                                             b = b + Wire::Empty();
                                                         return b;
                                                     },
                                                     100, 0, 0, false},
                                           FloodCase{"ValidAndGarbageMixed", 600,
                                                     [](Wire& w) {
                                                         Bytes b;
                                                         for (int i = 1; i <= 300; ++i)
                                                             b = b + w.Answer(i) + Wire::Garbage();
                                                         return b;
                                                     },
                                                     1000, 300, 300, false},
                                           FloodCase{"GarbagePastTheLimit", 5000,
                                                     [](Wire&) {
                                                         Bytes b;
                                                         for (int i = 0; i < 5000; ++i)
                                                             b = b + Wire::Garbage();
                                                         return b;
                                                     },
                                                     100, 0, 5000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames that read well enough to be refused one by one: each kind is logged once per second.
struct RefusedCase {
    const char* name;
    std::function<Bytes(Wire&, int)> make;  // the i-th frame, i from 1
    const char* logged;
};

class RefusedFlood : public Flood, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFlood, IsLoggedOncePerSecondAndSummedUp) {
    const RefusedCase& c = GetParam();
    constexpr int kFrames = 2000;
    Connect({{"NetBadFrameLimit", "1000000"}});
    Testing::LogCapture log;
    const std::uintmax_t logBefore = LogBytes();
    Bytes all;
    for (int i = 1; i <= kFrames; ++i)
        all = all + c.make(wire, i);
    server.Send(all + wire.Push());
    ASSERT_TRUE(StepUntil([&] { return pushes == 1; }));
    EXPECT_EQ(Entries(log, Engine::LogType::Error, c.logged), 1);
    AdvanceClock(1.0);
    player->Step(0.07f);
    EXPECT_EQ(Entries(log, Engine::LogType::Warning,
                      "... and " + std::to_string(kFrames - 1) + " more like it in the last second"),
              1);
    // A new second logs the first of its kind whole again.
    server.Send(c.make(wire, kFrames + 1) + wire.Push());
    ASSERT_TRUE(StepUntil([&] { return pushes == 2; }));
    EXPECT_EQ(Entries(log, Engine::LogType::Error, c.logged), 2);
    EXPECT_TRUE(net->isConnect());
    EXPECT_LT(LogBytes() - logBefore, kSmallLog);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedFlood,
    ::testing::Values(RefusedCase{"UnknownSessions",
                                  [](Wire& w, int i) { return w.Header(std::nullopt, 20000 + i); },
                                  "not contain session: "},
                      RefusedCase{"UnknownProtocols", [](Wire& w, int i) { return w.Header(100 + i % 7, 0); },
                                  "not find sproto message id, "},
                      RefusedCase{"HeadersCutShort", [](Wire&, int) { return Wire::CutShortHeader(); },
                                  "SpRpcResult: SpRpc Dispatch Error: the header does not decode"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid pushes faster than the main thread takes them: the socket is left unread while too much
// waits, so the client holds a bounded amount, and every push still arrives once.
TEST_F(Flood, AValidFloodThatTheFramesDoNotTakeIsHeldAtTheSocket) {
    constexpr int kPushes = 10000;
    Connect({{"NetReceiveQueueBytes", "65536"}});
    Bytes all;
    for (int i = 1; i <= kPushes; ++i)
        all = all + wire.Push(i);  // each with its own session, as if it wanted an answer
    const int before = RemoteConnection::recvCount();
    server.Send(all);
    // No frame runs meanwhile: whatever is read now waits in the client's memory.
    ASSERT_TRUE(NetTest::WaitUntil([&] { return server.AllWritten(); }));
    int settled = -1;
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        const int now = RemoteConnection::recvCount();
        const bool same = now == settled;
        settled = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return same;
    }));
    EXPECT_LT(settled - before, 40000) << "of " << all.size() << " bytes written";

    ASSERT_TRUE(StepUntil([&] { return pushes == kPushes; }));
    EXPECT_EQ(RemoteConnection::recvCount() - before, static_cast<int>(all.size()));
    EXPECT_TRUE(net->isConnect());
    // The sessions the server's requests left for an answer are bounded too: the oldest went.
    EXPECT_FALSE(net->connection().rpc()->HasSession(1));
    EXPECT_TRUE(net->connection().rpc()->HasSession(kPushes));
}

}  // namespace
