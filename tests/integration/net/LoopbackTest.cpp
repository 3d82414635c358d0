// The client facade against the development server over real loopback sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "DevGameServer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/io/TcpSocket.h"
#include "net/ClientNet.h"
#include "net/NetTestSupport.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpTypeManager.h"
#include "support/PlayerFixture.h"

namespace {

using NetTest::StateRecorder;

// Drives ClientNet through whole player frames while a DevGameServer answers on real sockets. A
// request goes out through net, the server echoes its text, and a later frame hands the answer to
// the shared callback, which appends it to answers and codes; state changes arrive the same way in
// recorder. Client state therefore moves only when the player steps, whereas server->WaitFor waits
// without running any frame, and several tests rely on that difference to show when bytes really
// left.
class Loopback : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        server = std::make_unique<DevGameServer>();
        net = ClientNet::instance();
        net->Init();
        net->AddNetStateListener(recorder);
        answer = ProtoCallback([this](const std::string& proto, const SpObjectPtr& value) {
            EXPECT_EQ(proto, "sayhello");
            answers.push_back(value ? SpObject::AsString(value.get(), "msg", "", false).value_or("")
                                    : "<none>");
            codes.push_back(value ? SpObject::AsInt(value.get(), "error_code", -1, false) : -1);
        });
    }
    void TearDown() override {
        // The client goes first, while its server is still there, and the services are reset last,
        // when neither end is left.
        player.reset();
        server.reset();
        Engine::Services::ResetForTests();
    }

    // Steps frames until cond holds; the sockets work on their own thread meanwhile. The frames are
    // short, so that the connection's frame-time limits (10 s to connect) stay far away on a busy machine.
    bool StepUntil(const std::function<bool()>& cond, float dt = 1.0f / 500, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->Step(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Saw(NetState s) const { return recorder->Saw(s); }
    int Count(NetState s) const {
        int n = 0;
        for (NetState x : recorder->states())
            n += x == s;
        return n;
    }

    // Connected from both ends: the client's connect completes with the handshake, possibly before
    // the server has taken the connection on, and a push before that would reach nobody.
    void ConnectAndWait() {
        // Counted before connecting, so that the wait below is for this connection and not
        // satisfied by an earlier one.
        const int accepted = server->connections();
        // The false result only means there is no outcome yet; success or failure comes through
        // the state listeners.
        EXPECT_FALSE(net->Connect("127.0.0.1", server->port(), false));
        ASSERT_TRUE(StepUntil([&] { return Saw(NetState::ConnectSuccess); }));
        ASSERT_TRUE(server->WaitFor([&] { return server->connections() > accepted; }));
    }

    static SpObjectPtr Hello(const std::string& what) {
        auto v = std::make_shared<SpObject>();
        v->Insert("what", what);
        return v;
    }

    // A packed frame holding only a server-side header.
    static std::vector<uint8_t> HeaderFrame(std::optional<int> type, std::optional<int> session) {
        auto types = SpTypeManager::Import(s2c::sproto);
        SpObject header;
        if (type) header.Insert("type", *type);
        if (session) header.Insert("session", *session);
        auto encoded = types->Codec().Encode(types->GetType("package").get(), &header);
        auto packed = SpPacker::Pack(encoded.get());
        const auto length = static_cast<std::size_t>(packed->Length());
        // Two length bytes come before the body, high byte first. Only the low one is filled in,
        // so this works for packed headers of up to 255 bytes; a body of 6 bytes gives 00 06 and a
        // frame of 8.
        std::vector<uint8_t> frame(2 + length);
        frame[1] = static_cast<uint8_t>(length);
        std::copy_n(packed->Data() + packed->Offset(), length, frame.begin() + 2);
        return frame;
    }

    std::unique_ptr<DevGameServer> server;
    ClientNet* net = nullptr;
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
    ProtoCallback answer;
    std::vector<std::string> answers;
    std::vector<int> codes;
};

TEST_F(Loopback, ConnectSuccessComesInALaterFrameAndOnlyThenIsConnect) {
    EXPECT_FALSE(net->Connect("127.0.0.1", server->port(), false));
    EXPECT_FALSE(net->isConnect());
    player->Step(1.0f / 30);
    // The first frame delivers the start notice alone, even if the handshake on loopback has
    // already finished.
    EXPECT_EQ(recorder->states(), (std::vector<NetState>{NetState::ConnectStart}));
    bool connectedEarly = false;
    ASSERT_TRUE(StepUntil([&] {
        // Looks only at the time before success is delivered and while the connection still calls
        // itself starting. A true isConnect() then would let callers send too early.
        if (!Saw(NetState::ConnectSuccess) && net->connection().curNetState() == NetState::ConnectStart)
            connectedEarly = connectedEarly || net->isConnect();
        return Saw(NetState::ConnectSuccess);
    }));
    EXPECT_FALSE(connectedEarly);
    EXPECT_TRUE(net->isConnect());
}

TEST_F(Loopback, SayHelloReachesTheNativeCallback) {
    ConnectAndWait();
    net->Send("sayhello", Hello("hi"), answer);
    // A request is kept from the moment it is sent until its answer is handled, which is why the
    // cache is empty again at the end.
    EXPECT_TRUE(net->checkIfHasCachePacks());
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], "hi");
    EXPECT_EQ(codes[0], 0);
    EXPECT_FALSE(net->checkIfHasCachePacks());
}

// Requests from the main thread leave together when the frame ends; a request from any other thread
// leaves at once and takes the held ones with it.
TEST_F(Loopback, AFramesRequestsLeaveByItsEndAndOtherThreadsSendAtOnce) {
    ConnectAndWait();
    // Held bytes that nobody pushes still leave after the system's 200 ms; the frame's end must not
    // wait for that. The quickest of three frames shows it on a busy machine too.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int frame = 1; frame <= 3; ++frame) {
        for (int i = 0; i < 3; ++i)
            net->Send("sayhello", Hello("held " + std::to_string(i)), answer);
        const auto start = std::chrono::steady_clock::now();
        player->Step(1.0f / 500);
        // The server's count adds up over the frames, so 3, 6 and 9 are expected. No frame runs
        // during this wait, so the single Step above must have sent all three.
        ASSERT_TRUE(server->WaitFor([&] { return server->sayhelloCount() == 3 * frame; }));
        fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(fastest, std::chrono::milliseconds(100));

    net->Send("sayhello", Hello("held again"), answer);
    // Nine requests have been counted so far; the held one and the worker's make eleven, with no
    // Step before the wait. The worker passes no callback, yet its answer is expected too, since
    // the one registered by the earlier sends serves sayhello as a whole.
    std::thread([&] { net->Send("sayhello", Hello("from a worker")); }).join();
    EXPECT_TRUE(server->WaitFor([&] { return server->sayhelloCount() == 11; }));
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 11; }));
    // The worker's answer coming last shows that the held request went out ahead of it and the
    // order was kept.
    EXPECT_EQ(answers.back(), "from a worker");

    // Off (the facade disabled): every send goes out as it is made.
    net->SetEnabled(false);
    net->Send("sayhello", Hello("unbatched"), answer);
    // Again no frame is stepped, so the twelfth request can only have left inside Send itself.
    EXPECT_TRUE(server->WaitFor([&] { return server->sayhelloCount() == 12; }));
    net->SetEnabled(true);
}

// A frame gathers its requests for one write at its end, but not without bound: once they pass 64 KB
// they go out as the frame goes on, and the rest still leave by its end.
TEST_F(Loopback, AFrameThatSendsALotWritesAsItGoes) {
    ConnectAndWait();
    const std::string big(7000, 'x');  // an answer echoes it, and must fit the client's 8 KB buffer
    // Nine of these are about 63,000 bytes, just under 65,536, and the tenth takes the total past
    // it. Twelve therefore force one early write and leave a few requests behind for the frame's
    // end.
    for (int i = 0; i < 12; ++i)
        net->Send("sayhello", Hello(big), answer);
    EXPECT_TRUE(server->WaitFor([&] { return server->sayhelloCount() >= 9; }));
    // Fewer than twelve before the Step shows that what came after the early write is still held.
    EXPECT_LT(server->sayhelloCount(), 12);
    player->Step(1.0f / 500);
    EXPECT_TRUE(server->WaitFor([&] { return server->sayhelloCount() == 12; }));
    ASSERT_TRUE(StepUntil([&] { return answers.size() == 12; }));
}

TEST_F(Loopback, SplitAndCoalescedFramesArriveWholeAndOnce) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode == 0 ? "one byte per write" : "three frames per write");
        server->SetSplitWrites(mode == 0);
        server->SetCoalesceFrames(mode == 0 ? 0 : 3);
        // Only the first mode connects; the second goes on with the same connection, so leftovers
        // of a badly split frame would show up there.
        if (!net->isConnect()) ConnectAndWait();
        answers.clear();
        for (const char* w : {"one", "two", "three"})
            net->Send("sayhello", Hello(w), answer);
        ASSERT_TRUE(StepUntil([&] { return answers.size() >= 3; }));
        // One more frame gives a duplicate the chance to arrive before the exact comparison.
        player->Step(0.1f);
        EXPECT_EQ(answers, (std::vector<std::string>{"one", "two", "three"}));
    }
}

TEST_F(Loopback, EmptyUndecodableAndUnknownMessagesAreLoggedAndTheLinkStays) {
    ConnectAndWait();
    Testing::LogCapture log;
    // An empty frame, a request of unknown type 99 and a response to session 777, which was never
    // asked for. The last two have log lines to wait for; the empty one is only expected to do no
    // harm.
    server->PushRaw({0, 0});
    server->PushRaw(HeaderFrame(99, 0));
    server->PushRaw(HeaderFrame(std::nullopt, 777));
    server->SetBadBody(true);
    net->Send("sayhello", Hello("bad"), answer);
    ASSERT_TRUE(StepUntil([&] {
        return log.Contains(Engine::LogType::Error, "not contain session: 777") &&
               log.Contains(Engine::LogType::Error, "not find sproto message id, 99") &&
               log.Contains(Engine::LogType::Error, "SpRpcResult: ") && server->sayhelloCount() == 1;
    }));
    // Lets anything still queued be handled, so that the bad answer would be in the list by now if
    // it had reached the callback.
    player->Step(0.1f);
    server->SetBadBody(false);
    net->Send("sayhello", Hello("good"), answer);
    ASSERT_TRUE(StepUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, (std::vector<std::string>{"good"}));
    EXPECT_TRUE(net->isConnect());
    EXPECT_FALSE(Saw(NetState::Error));
}

TEST_F(Loopback, ABodyOf8190BytesFitsOneOf8191EndsTheConnection) {
    ConnectAndWait();
    Testing::LogCapture log;
    // With its two length bytes this body fills the 8 KB buffer exactly, 8190 + 2 = 8192, while
    // 8191 needs one byte more. The message about session 0 shows that the first one was read to
    // its end and dispatched.
    server->PushOversized(8190);
    ASSERT_TRUE(StepUntil([&] { return log.Contains(Engine::LogType::Error, "not contain session: 0"); }));
    EXPECT_TRUE(net->isConnect());
    server->PushOversized(8191);
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::Error); }));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "out of size!!!!!recv data size:8191"));
    EXPECT_NE(recorder->lastParam().value_or("").find("NetSocket.recvCallback, exp: "), std::string::npos);
    EXPECT_FALSE(net->isConnect());
}

TEST_F(Loopback, TwoStateChangesReachTheListenersInConsecutiveFrames) {
    ConnectAndWait();
    const auto before = recorder->states().size();
    // Both calls are made between two frames, which leaves two notices waiting. Each Step delivers
    // one, so listeners see Disconnect although the connection itself has already moved on.
    net->Disconnect();
    net->Connect("127.0.0.1", server->port(), false);
    player->Step(1.0f / 30);
    auto states = recorder->states();
    ASSERT_EQ(states.size(), before + 1);
    EXPECT_EQ(states.back(), NetState::Disconnect);
    EXPECT_NE(net->connection().curNetState(), NetState::Disconnect);
    player->Step(1.0f / 30);
    EXPECT_EQ(recorder->states().back(), NetState::ConnectStart);
}

TEST_F(Loopback, ServerPushesReachRequestCallbacks) {
    ConnectAndWait();
    int pushes = 0;
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat",
                                   ProtoCallback([&](const std::string&, const SpObjectPtr&) { ++pushes; }));
    server->PushHeartbeat();
    ASSERT_TRUE(StepUntil([&] { return pushes == 1; }));
}

TEST_F(Loopback, ConnectToAClosedPortFails) {
    int port;
    {
        // Port 0 lets the system choose a free port. The listener closes with this block, which
        // leaves a number that was valid a moment ago and refuses connections now.
        Engine::TcpListener probe;
        probe.Listen("127.0.0.1", 0);
        port = probe.port();
    }
    EXPECT_FALSE(net->Connect("127.0.0.1", port, false));
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::ConnectFail); }));
    EXPECT_EQ(recorder->states(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectFail}));
    EXPECT_FALSE(net->isConnect());
}

TEST_F(Loopback, HostNamesAreResolved) {
    EXPECT_FALSE(net->Connect("localhost", server->port(), false));
    // Failure ends the wait as well, so a name that does not resolve is reported at once instead
    // of after the full ten seconds.
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::ConnectSuccess) || Saw(NetState::ConnectFail); }));
    EXPECT_TRUE(Saw(NetState::ConnectSuccess));
}

TEST_F(Loopback, DestroyingTheFacadeClosesWithoutNotice) {
    ConnectAndWait();
    // Without this the later wait for zero clients could pass before the server had even
    // registered the connection.
    ASSERT_TRUE(server->WaitFor([&] { return server->openClients() == 1; }));
    const auto before = recorder->states().size();
    Engine::Object::Destroy(net->gameObject());
    // The destruction is carried out by this frame. The server sees the socket close, while the
    // listeners' record stays as it was.
    player->Step(1.0f / 30);
    EXPECT_TRUE(server->WaitFor([&] { return server->openClients() == 0; }));
    EXPECT_EQ(recorder->states().size(), before);
}

TEST_F(Loopback, UnansweredResendFailsAtFifteenSeconds) {
    ConnectAndWait();
    // The delay is real time, but the fifteen seconds below are frame time and pass in an instant.
    server->SetDelay(std::chrono::minutes(1));  // the answer never comes in time
    Testing::LogCapture log;
    net->Send("sayhello", Hello("lost"), answer);
    net->Resend(false);
    for (int i = 0; i < 14; ++i)
        player->Step(1.0f);
    EXPECT_EQ(net->connection().curNetState(), NetState::ResendStart);
    EXPECT_FALSE(log.Contains(Engine::LogType::Log, "resend failed"));
    player->Step(1.0f);  // 15 s: the limit is reached, not exceeded
    EXPECT_EQ(net->connection().curNetState(), NetState::ResendFail);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "resend failed"));
    EXPECT_FALSE(net->isConnect());
    player->Step(1.0f);
    // The connection changes state in the frame that hits the limit, and the listeners hear of it
    // in the next one. The request stays cached, so it can be resent later.
    EXPECT_EQ(recorder->states().back(), NetState::ResendFail);
    EXPECT_TRUE(net->checkIfHasCachePacks());
}

// A listener whose queue of connections not yet accepted is full: a further connect gets no answer
// (the kernel drops its handshake) and stays pending.
class FullListener {
public:
    FullListener() {
        m_listener.Listen("127.0.0.1", 0, 0);
        // How many connections the kernel queues is not fixed, so sockets are added until one has
        // no result within a second. That one proves the queue full; if all 32 finish, full()
        // stays false.
        for (int i = 0; i < 32 && !m_full; ++i) {
            // Shared with the callback because a pending connect may complete after this round of
            // the loop, or when its socket is destroyed.
            auto done = std::make_shared<std::promise<std::error_code>>();
            auto filler = std::make_unique<Engine::TcpSocket>();
            filler->Open();
            filler->AsyncConnect("127.0.0.1", port(), [done](std::error_code ec) { done->set_value(ec); });
            m_full = done->get_future().wait_for(std::chrono::seconds(1)) != std::future_status::ready;
            // The sockets must stay alive: closing them could free places in the queue and let the
            // tested connect through.
            m_fillers.push_back(std::move(filler));
        }
    }
    int port() const { return m_listener.port(); }
    bool full() const { return m_full; }

private:
    Engine::TcpListener m_listener;
    std::vector<std::unique_ptr<Engine::TcpSocket>> m_fillers;
    bool m_full = false;
};

TEST_F(Loopback, AConnectThatGetsNoAnswerTimesOutAfterTenSeconds) {
    FullListener silent;
    // With room left in the queue the connect would succeed, and the time-out would not be tested
    // at all.
    ASSERT_TRUE(silent.full());
    Testing::LogCapture log;
    EXPECT_FALSE(net->Connect("127.0.0.1", silent.port(), false));
    // Unlike the resend limit, which acts on reaching 15 s, this one must be passed: after ten
    // frames of 1 s the state is unchanged, and the eleventh ends it.
    for (int i = 0; i < 10; ++i)
        player->Step(1.0f);  // 10 s: the limit is reached, not exceeded
    EXPECT_EQ(net->connection().curNetState(), NetState::ConnectStart);
    EXPECT_FALSE(log.Contains(Engine::LogType::Warning, "connect timeout"));
    player->Step(1.0f);
    EXPECT_EQ(net->connection().curNetState(), NetState::ConnectFail);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "connect timeout"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "connect failed"));
    player->Step(1.0f);
    EXPECT_EQ(recorder->states(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectFail}));
    EXPECT_FALSE(net->isConnect());
}

TEST_F(Loopback, ASendThatCannotGoOutEndsInErrorAndKeepsTheRequest) {
    ConnectAndWait();
    server->SetStopReading(true);  // the socket buffers fill and the bounded send gives up
    Testing::LogCapture log;
    const std::string big(30000, 'x');
    const int cachedBefore = net->connection().getCachPacksLen();
    int sent = 0;
    // The cap keeps the loop finite if sends never fail, at about 60 MB. The failing send is
    // counted too: if the fifth one fails, sent is 5.
    for (; sent < 2000 && net->isConnect(); ++sent)
        net->connection().Send("sayhello", Hello(big));
    ASSERT_FALSE(net->isConnect()) << "every one of " << sent << " sends went out";
    EXPECT_EQ(net->connection().curNetState(), NetState::Error);
    bool named = false;
    for (const auto& e : log.entries()) {
        if (e.type != Engine::LogType::Warning) continue;
        // The loop stops at the first failure, so the connection's current session is still that
        // of the request that failed.
        const std::string prefix =
            "send error, protoName:sayhello, session:" + std::to_string(net->connection().curSession()) +
            ", exp:";
        // The text must begin with the prefix and go on by at least two characters, so an empty
        // error description does not pass.
        named = named || (e.text.rfind(prefix, 0) == 0 && e.text.size() > prefix.size() + 1);
    }
    EXPECT_TRUE(named) << "no warning naming the protocol, the session and the error";
    // Each request is cached whether or not it went out, including the one that broke the
    // connection.
    EXPECT_EQ(net->connection().getCachPacksLen(), cachedBefore + sent);
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::Error); }));
    EXPECT_EQ(recorder->lastParam(), std::nullopt);  // a failed send reports no text to the listeners
}

// The heartbeat on a clock fifty times faster than real time.
class FastClockLoopback : public Loopback {
protected:
    void SetUp() override {
        Loopback::SetUp();
        // The clock is replaced before any test connects, so the heartbeat and receive times are
        // measured on it from the start. The 10 s limit of StepUntil then covers 500 s of this
        // clock.
        net->connection().SetClock(NetClock::Accelerated(50));
    }
};

TEST_F(FastClockLoopback, HeartbeatsReachTheServerAndAreNeverCached) {
    Testing::LogCapture log;
    ConnectAndWait();
    ASSERT_TRUE(StepUntil([&] { return server->heartbeatCount() >= 4; }));  // 70 s of its clock
    EXPECT_TRUE(net->isConnect());
    EXPECT_FALSE(Saw(NetState::Disconnect));
    EXPECT_FALSE(net->checkIfHasCachePacks());
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, "heartbeat"));
}

TEST_F(FastClockLoopback, SilenceEndsTheConnectionAfterTheReceiveTimeout) {
    ConnectAndWait();
    Testing::LogCapture log;
    server->SetStopReading(true);
    // The server keeps the socket open but reads nothing, so no answers come back and only the
    // receive time-out can end the connection.
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::Disconnect); }));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "disconnect."));
    EXPECT_FALSE(net->isConnect());
}

// The parameter goes to Resend: true gives the cached requests new sessions, false keeps the ones
// they had.
class ReconnectResend : public FastClockLoopback, public ::testing::WithParamInterface<bool> {};

TEST_P(ReconnectResend, EveryCachedRequestIsAnsweredOnceAndTheCacheEmpties) {
    const bool newSessions = GetParam();
    ConnectAndWait();
    server->SetCloseAfterFrames(1);  // takes the first request and hangs up without answering
    for (const char* w : {"a", "b", "c"})
        net->Send("sayhello", Hello(w), answer);
    // The peer's close is silent; the heartbeat's next send or its receive time-out reports the loss.
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::Disconnect) || Saw(NetState::Error); }));
    // None of the three was answered, so all of them are still cached, including the one the
    // server took before it hung up.
    EXPECT_EQ(net->connection().getCachPacksLen(), 3);
    // Must be lifted before reconnecting, or the server would hang up again after the first resent
    // request.
    server->SetCloseAfterFrames(0);

    const auto before = recorder->states().size();
    net->Connect("127.0.0.1", server->port(), true);
    ASSERT_TRUE(StepUntil([&] {
        auto s = recorder->states();
        // The first connection's ConnectSuccess is still in the record, so Saw() would be true at
        // once. A longer record that ends in success can only come from the new connection.
        return s.size() > before && s.back() == NetState::ConnectSuccess;
    }));
    net->Send("sayhello", Hello("d"), answer);  // cached only: a resend is due
    // Zero also shows that the request taken before the hang-up was not counted as a greeting.
    EXPECT_EQ(server->sayhelloCount(), 0);
    net->Resend(newSessions);
    ASSERT_TRUE(StepUntil([&] { return Saw(NetState::ResendSuccess); }));
    // A request answered twice would get its second answer in here and show as a count of 2 below.
    player->Step(0.1f);
    std::map<std::string, int> seen;
    for (auto& a : answers)
        ++seen[a];
    EXPECT_EQ(seen, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}));
    EXPECT_FALSE(net->checkIfHasCachePacks());
    // Once the resend has succeeded the connection counts as an ordinary one again, and new
    // requests are no longer held back.
    EXPECT_FALSE(net->connection().isReconnect());
}

INSTANTIATE_TEST_SUITE_P(Sessions, ReconnectResend, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "NewSessions" : "SameSessions"; });

}  // namespace
