// The connection's bookkeeping: sessions, the resend cache, notifications and framing, without a
// server or against a bare loopback peer the test drives byte by byte.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/IoService.h"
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
            [this](const std::shared_ptr<SpRpcResult>& r) {
                results.push_back(r);
                if (onResult) onResult(*r);
            },
            false));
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

    // Connects to the peer; returns once ConnectSuccess has reached the listeners. Frames of no time
    // leave the pump's interval untouched.
    void ConnectToPeer() {
        connection.Connect("127.0.0.1", peer.port(), false);
        ASSERT_TRUE(NetTest::WaitUntil([&] {
            connection.Update(0.0f);
            return recorder->Saw(NetState::ConnectSuccess);
        }));
        ASSERT_TRUE(peer.Accept());
    }

    // Sends wire from the peer and waits until the connection's receive pass has taken all of it.
    void Deliver(const std::vector<uint8_t>& wire) {
        const int before = RemoteConnection::recvCount();
        ASSERT_TRUE(peer.Send(wire));
        ASSERT_TRUE(NetTest::WaitUntil(
            [&] { return RemoteConnection::recvCount() - before >= static_cast<int>(wire.size()); }));
        // The count grows inside the completion that then cuts the frames; once the service has run
        // everything queued so far, that completion is over.
        Engine::IoService::Shared().Drain();
    }

    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
        std::vector<uint8_t> f{static_cast<uint8_t>(body.size() >> 8),
                               static_cast<uint8_t>(body.size() & 0xFF)};
        f.insert(f.end(), body.begin(), body.end());
        return f;
    }
    static std::vector<uint8_t> Body(const SpStream& packed) {
        return {packed.Data() + packed.Offset(), packed.Data() + packed.Tail()};
    }
    // What a server holding the same schemas sends.
    static std::shared_ptr<SpRpc> Server() {
        auto server = SpRpc::Create(c2s::sproto, "package");
        server->Attach(s2c::sproto);
        return server;
    }
    // A server push of "heartbeat", which wants no answer.
    static std::vector<uint8_t> PushFrame() { return Frame(Body(*Server()->Request("heartbeat"))); }

    NetTest::RawPeer peer;
    RemoteConnection connection;
    std::function<void(const SpRpcResult&)> onResult;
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
    // The bridge already knows the names of cached sessions; a resend does not tell it again.
    EXPECT_TRUE(sentNames.empty());
}

TEST_F(RemoteConnectionTest, ResendWithNewSessionsTakesFreshNumbers) {
    StartReconnecting();
    for (int i = 0; i < 3; ++i)
        connection.GetNextSession();
    connection.Send("sayhello", Hello("four"));
    connection.Send("sayhello", Hello("five"));
    connection.Resend(true);
    EXPECT_TRUE(sentNames.empty());  // nor of the renumbered ones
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

TEST_F(RemoteConnectionTest, AFrameTooLargeForTheBufferEndsTheConnectionWithError) {
    ConnectToPeer();
    Testing::LogCapture log;
    Deliver({0x1F, 0xFF});  // a prefix announcing 8191 bytes
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "out of size!!!!!recv data size:8191"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "NetSocket.recvCallback, exp: "));
    EXPECT_FALSE(connection.isConnect());
    connection.Update(0.0f);
    ASSERT_EQ(recorder->states(),
              (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectSuccess, NetState::Error}));
    EXPECT_NE(recorder->lastParam().value_or("").find("NetSocket.recvCallback, exp: "), std::string::npos);
}

TEST_F(RemoteConnectionTest, UndecodableBodiesAreLoggedAndDropped) {
    ConnectToPeer();
    Testing::LogCapture log;
    Deliver(Frame({0xFF}));
    connection.Update(0.1f);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "SpRpcResult: "));
    EXPECT_TRUE(connection.isConnect());
}

TEST_F(RemoteConnectionTest, TheQueueIsPumpedOnlyAfterItsInterval) {
    ConnectToPeer();
    connection.Send("sayhello", Hello("hi"));  // session 1, cached
    auto server = Server();
    server->AddSession(1, server->hostTypeManager()->GetProtocolByName("sayhello"), 0);
    SpObject value;
    value.Insert("error_code", 0);
    value.Insert("msg", "ok");
    Deliver(Frame(Body(*server->Response(1, &value))));
    connection.Update(0.05f);
    EXPECT_TRUE(results.empty());
    connection.Update(0.01f);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->Op, SpRpcOp::Response);
    EXPECT_EQ(*(*results[0]->Arg)["msg"]->AsString(), "ok");
    EXPECT_EQ(connection.getCachPacksLen(), 0);
}

// Clearing empties the list the running pass walks, so the frames after the clearing message are
// dropped with the rest; the next pass delivers again.
TEST_F(RemoteConnectionTest, ClearMsgQueueInsideAMessageCallbackDropsTheRestOfThePass) {
    ConnectToPeer();
    connection.Send("sayhello", Hello("unanswered"));
    onResult = [&](const SpRpcResult&) {
        if (results.size() == 1) connection.ClearMsgQueue();
    };
    const auto push = PushFrame();
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), push.begin(), push.end());
    Deliver(three);
    connection.Update(0.06f);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->Op, SpRpcOp::Request);
    EXPECT_EQ(connection.getCachPacksLen(), 0);
    connection.Update(0.06f);
    EXPECT_EQ(results.size(), 1u);

    Deliver(push);
    connection.Update(0.06f);
    EXPECT_EQ(results.size(), 2u);
}

// A host-name connect whose lookup has finished, but whose completion still waits behind a busy
// completion thread, when Close runs: the completion must be able to wait for the connection while
// Close destroys the socket.
TEST(RemoteConnectionClose, DoesNotFreezeAgainstAFinishingHostNameLookup) {
    NetTest::RawPeer peer;
    // On the heap and left there should the threads freeze, so that the suite still ends.
    struct Race {
        Engine::IoService service;
        RemoteConnection connection{service};
        std::promise<void> release;
        std::promise<void> closed;
        std::atomic<bool> released{false};
        std::thread closer;
    };
    auto* race = new Race();
    race->service.Post([busy = race->release.get_future().share()] { busy.wait(); });
    race->connection.Connect("localhost", peer.port(), false);
    // Time for the lookup to finish, so that its answer is queued behind the busy completion (were it
    // still running, the close would cancel it and the race would not happen).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Close logs between closing the socket and destroying it: the completion thread goes then.
    const auto hook = Engine::Debug::AddAnyThreadListener(
        [race](const std::string& text, const std::string&, Engine::LogType) {
            if (text.find("close socket") == std::string::npos || race->released.exchange(true)) return;
            race->release.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
    auto closed = race->closed.get_future();
    race->closer = std::thread([race] {
        race->connection.Close();
        race->closed.set_value();
    });
    const bool finished = closed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    Engine::Debug::RemoveAnyThreadListener(hook);
    if (!finished) {
        race->closer.detach();
        FAIL() << "Close froze against the connect completion";
    }
    race->closer.join();
    const bool raced = race->released.exchange(true);
    if (!raced) race->release.set_value();  // never got that far: let the service go
    EXPECT_TRUE(raced);
    EXPECT_EQ(race->connection.curNetState(), NetState::Disconnect);
    delete race;
}

}  // namespace
