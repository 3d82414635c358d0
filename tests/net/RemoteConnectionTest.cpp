// The connection's bookkeeping without a server: sessions, the resend cache, notifications, framing
// and the reassembly of received bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/RemoteConnection.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "support/PlayerFixture.h"

namespace {

using NetTest::StateRecorder;

class RemoteConnectionTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(connection.Initialize(
            s2c::sproto, c2s::sproto, "package",
            [this](const std::shared_ptr<SpRpcResult>& r) { results.push_back(r); }, false));
        connection.AddNetStateListener(recorder);
        NetHooks hooks;
        hooks.onSendData = [this](int32_t session, const std::string& proto) {
            sentNames.push_back(proto + "#" + std::to_string(session));
        };
        connection.SetHooks(hooks);
    }

    static SpObjectPtr Hello(const std::string& what) {
        auto v = std::make_shared<SpObject>();
        v->Insert("what", what);
        return v;
    }

    // A connection that only caches: Connect with isReconnect to a port nobody listens on.
    void StartReconnecting() {
        connection.Connect("127.0.0.1", 1, true);
        for (int i = 0; i < 200 && connection.curNetState() == NetState::ConnectStart; ++i) {
            connection.Update(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(connection.isReconnect());
        for (int i = 0; i < 3; ++i)
            connection.Update(0.01f);  // delivers ConnectStart and ConnectFail
        ASSERT_EQ(recorder->states(), (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectFail}));
    }

    // The frames a server would send for a response to `session` and for a raw body.
    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
        std::vector<uint8_t> f{static_cast<uint8_t>(body.size() >> 8),
                               static_cast<uint8_t>(body.size() & 0xFF)};
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }

    RemoteConnection connection;
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
    std::vector<std::shared_ptr<SpRpcResult>> results;
    std::vector<std::string> sentNames;
};

TEST_F(RemoteConnectionTest, InitializeRefusesAMissingCallbackOrABadSchema) {
    Testing::LogCapture log;
    RemoteConnection other;
    EXPECT_FALSE(other.Initialize(s2c::sproto, c2s::sproto, "package", nullptr, false));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "onRecvdataFunc == null"));
    EXPECT_FALSE(other.Initialize(
        "not a schema {", c2s::sproto, "package", [](auto&) {}, false));
    EXPECT_FALSE(other.Initialize(
        s2c::sproto, c2s::sproto, "nopackage", [](auto&) {}, false));
}

TEST_F(RemoteConnectionTest, CloseWithoutSocketIsSilentDisconnectNotifies) {
    Testing::LogCapture log;
    connection.Close();
    connection.Update(0.01f);
    EXPECT_TRUE(recorder->states().empty());
    EXPECT_TRUE(log.entries().empty());
    connection.Disconnect();
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "disconnect."));
    connection.Update(0.01f);
    EXPECT_EQ(recorder->states(), (std::vector<NetState>{NetState::Disconnect}));
}

TEST_F(RemoteConnectionTest, SendWithoutSocketCountsTheFrameAndKeepsTheRequest) {
    const int before = RemoteConnection::sendCount();
    connection.Send("sayhello", Hello("hi"));
    EXPECT_GT(RemoteConnection::sendCount(), before);
    EXPECT_EQ(connection.getCachPacksLen(), 1);
    EXPECT_EQ(sentNames, (std::vector<std::string>{"sayhello#1"}));

    // The pre-encoded path counts exactly its frame: two prefix bytes and the body.
    const int mid = RemoteConnection::sendCount();
    connection.Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 3, 7, 1);
    EXPECT_EQ(RemoteConnection::sendCount(), mid + 5);
    EXPECT_EQ(connection.getCachPacksLen(), 1);
    EXPECT_TRUE(connection.rpc()->HasSession(7));
}

TEST_F(RemoteConnectionTest, PreEncodedSendRefusesALengthOutsideItsBytes) {
    Testing::LogCapture log;
    const int before = RemoteConnection::sendCount();
    connection.Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 4, 7, 1);
    connection.Send("sayhello", std::vector<uint8_t>(70000, 1), 70000, 8, 1);
    EXPECT_EQ(RemoteConnection::sendCount(), before);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Send error, protoName:sayhello, exp:"));
}

TEST_F(RemoteConnectionTest, UnknownProtocolReachesTheCallerAndLeavesNothingCached) {
    EXPECT_THROW(connection.Send("nosuch", Hello("x")), std::exception);
    EXPECT_EQ(connection.getCachPacksLen(), 0);
    EXPECT_EQ(connection.curSession(), 1);
}

TEST_F(RemoteConnectionTest, WhileReconnectingRequestsAreCachedNotSentUntilResend) {
    StartReconnecting();
    const int before = RemoteConnection::sendCount();
    connection.Send("sayhello", Hello("later"));
    EXPECT_EQ(RemoteConnection::sendCount(), before);
    EXPECT_EQ(connection.getCachPacksLen(), 1);
    EXPECT_TRUE(sentNames.empty());
    connection.Resend(false);
    EXPECT_GT(RemoteConnection::sendCount(), before);
}

TEST_F(RemoteConnectionTest, ResendWithNewSessionsTakesFreshNumbers) {
    StartReconnecting();
    for (int i = 0; i < 3; ++i)
        connection.GetNextSession();
    connection.Send("sayhello", Hello("four"));
    connection.Send("sayhello", Hello("five"));
    connection.Resend(true);
    auto packs = connection.cachePacks();
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].session, 6);
    EXPECT_EQ(packs[1].session, 7);
    EXPECT_EQ(connection.GetNextSession(), 8);
    // The copies are private: the caller's value can change after Send.
    EXPECT_EQ(*(*packs[0].spObj)["what"]->AsString(), "four");
}

TEST_F(RemoteConnectionTest, ResendOfAnEmptyCacheSucceedsOnTheNextFrame) {
    StartReconnecting();
    connection.Resend(false);
    connection.Update(0.01f);  // delivers ResendStart; the empty cache queues ResendSuccess
    EXPECT_FALSE(connection.isReconnect());
    EXPECT_EQ(connection.curNetState(), NetState::ResendSuccess);
    EXPECT_EQ(recorder->states().back(), NetState::ResendStart);
    connection.Update(0.01f);
    EXPECT_EQ(recorder->states().back(), NetState::ResendSuccess);
}

TEST_F(RemoteConnectionTest, AListenerRegisteredTwiceHearsTwice) {
    connection.AddNetStateListener(recorder);
    connection.Disconnect();
    connection.Update(0.01f);
    EXPECT_EQ(recorder->states().size(), 2u);
}

TEST_F(RemoteConnectionTest, ReassemblyDeliversWholeFramesWhateverTheChunks) {
    std::vector<uint8_t> wire;
    for (int len : {0, 1, 300, 8190}) {
        auto f = Frame(std::vector<uint8_t>(static_cast<size_t>(len), static_cast<uint8_t>(len & 0xFF)));
        wire.insert(wire.end(), f.begin(), f.end());
    }
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, wire.size()}) {
        std::size_t at = 0;
        while (at < wire.size()) {
            std::size_t taken = 0;
            ASSERT_TRUE(
                connection.ReceiveForTest(wire.data() + at, std::min(chunk, wire.size() - at), &taken));
            ASSERT_GT(taken, 0u);
            at += taken;
        }
        auto frames = connection.TakeQueuedForTest();
        ASSERT_EQ(frames.size(), 4u) << "chunk " << chunk;
        EXPECT_EQ(frames[0]->Length(), 0);
        EXPECT_EQ(frames[1]->Length(), 1);
        EXPECT_EQ(frames[2]->Length(), 300);
        EXPECT_EQ(frames[3]->Length(), 8190);
        EXPECT_EQ(frames[3]->Position(), 0);
        EXPECT_EQ(frames[3]->Data()[8189], 8190 & 0xFF);
    }
}

TEST_F(RemoteConnectionTest, AFrameTooLargeForTheBufferEndsTheConnectionWithError) {
    Testing::LogCapture log;
    const std::vector<uint8_t> prefix{0x1F, 0xFF};  // 8191
    EXPECT_FALSE(connection.ReceiveForTest(prefix.data(), prefix.size()));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "out of size!!!!!recv data size:8191"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "NetSocket.recvCallback, exp: "));
    connection.Update(0.01f);
    ASSERT_EQ(recorder->states(), (std::vector<NetState>{NetState::Error}));
    EXPECT_NE(recorder->lastParam().value_or("").find("NetSocket.recvCallback, exp: "), std::string::npos);
}

TEST_F(RemoteConnectionTest, UndecodableBodiesAreLoggedAndDropped) {
    Testing::LogCapture log;
    auto f = Frame({0xFF});
    ASSERT_TRUE(connection.ReceiveForTest(f.data(), f.size()));
    connection.Update(0.1f);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "SpRpcResult: "));
}

TEST_F(RemoteConnectionTest, TheQueueIsPumpedOnlyAfterItsInterval) {
    connection.Send("sayhello", Hello("hi"));  // session 1, cached
    // A response to session 1: header {session = 1} then {error_code = 0, msg = "ok"}, packed.
    auto server = SpRpc::Create(c2s::sproto, "package");
    server->Attach(s2c::sproto);
    server->AddSession(1, server->hostTypeManager()->GetProtocolByName("sayhello"), 0);
    SpObject value;
    value.Insert("error_code", 0);
    value.Insert("msg", "ok");
    auto packed = server->Response(1, &value);
    std::vector<uint8_t> body(packed->Data() + packed->Offset(), packed->Data() + packed->Tail());
    auto f = Frame(body);
    ASSERT_TRUE(connection.ReceiveForTest(f.data(), f.size()));
    connection.Update(0.05f);
    EXPECT_TRUE(results.empty());
    connection.Update(0.01f);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->Op, SpRpcOp::Response);
    EXPECT_EQ(*(*results[0]->Arg)["msg"]->AsString(), "ok");
    EXPECT_EQ(connection.getCachPacksLen(), 0);
}

}  // namespace
