// The script side's hooks of the client's connection: read at each call, so a set installed after the
// client was made takes part, and with none installed every message is the native side's.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/IoService.h"
#include "net/ClientNet.h"
#include "net/NetTestSupport.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpRpc.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpStream.h"
#include "support/PlayerFixture.h"

namespace {

// What the hooks heard; they are plain functions, so this is the test's one record. The heartbeat may
// send from its timer thread, hence the lock.
struct Heard {
    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> sends;
    std::vector<int32_t> responses;
    int newConnections = 0;
    bool answer = true;
};
Heard heard;

const ScriptNetHooks kRecording{
    .onSendData =
        [](int32_t session, const std::string& proto) {
            std::lock_guard guard(heard.lock);
            heard.sends.emplace_back(session, proto);
        },
    .onRequestData = nullptr,
    .onResponseData =
        [](SpStream&, const SpProtocol*, int32_t session) {
            std::lock_guard guard(heard.lock);
            heard.responses.push_back(session);
            return heard.answer;
        },
    .onNewConnection = [] { ++heard.newConnections; },
};

class ScriptHooks : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        std::lock_guard guard(heard.lock);
        heard.sends.clear();
        heard.responses.clear();
        heard.newConnections = 0;
        heard.answer = true;
    }
    void TearDown() override {
        ClientNet::SetScriptHooks(nullptr);
        PlayerTest::TearDown();
    }
};

// One row: whether a hook set is installed once the client exists, what its response hook answers,
// and whether the answer then reaches the native side.
struct HookCase {
    const char* name;
    bool installed;
    bool answer;
    bool native;
};
void PrintTo(const HookCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptHooksOfTheMoment : public ScriptHooks, public ::testing::WithParamInterface<HookCase> {};

TEST_P(ScriptHooksOfTheMoment, DecideOverSendsAndResponsesOfAClientMadeBefore) {
    const HookCase c = GetParam();
    ClientNet* net = ClientNet::instance();
    RemoteConnection& connection = net->connection();
    int native = 0;
    ASSERT_TRUE(connection.Initialize(
        s2c::sproto, c2s::sproto, "package", [&native](const auto&) { ++native; }, false));
    heard.answer = c.answer;
    if (c.installed) ClientNet::SetScriptHooks(&kRecording);

    auto recorder = std::make_shared<NetTest::StateRecorder>();
    connection.AddNetStateListener(recorder);
    NetTest::RawPeer peer;
    connection.Connect("127.0.0.1", peer.port(), false);
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        connection.Update(0.0f);
        return recorder->Saw(NetState::ConnectSuccess);
    }));
    ASSERT_TRUE(peer.Accept());
    net->Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 3, 7, 1);

    // The server's answer to session 7, framed.
    const std::vector<uint8_t> frame = NetTest::SayHelloAnswerFrame(7);
    const int before = RemoteConnection::recvCount();
    ASSERT_TRUE(peer.Send(frame));
    ASSERT_TRUE(NetTest::WaitUntil(
        [&] { return RemoteConnection::recvCount() - before >= static_cast<int>(frame.size()); }));
    Engine::IoService::Shared().Drain();
    connection.Update(0.1f);
    connection.Close();

    std::lock_guard guard(heard.lock);
    if (c.installed) {
        EXPECT_EQ(heard.sends, (std::vector<std::pair<int32_t, std::string>>{{7, "sayhello"}}));
        EXPECT_EQ(heard.responses, std::vector<int32_t>{7});
    } else {
        EXPECT_TRUE(heard.sends.empty());
        EXPECT_TRUE(heard.responses.empty());
    }
    EXPECT_EQ(native, c.native ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ClientNet, ScriptHooksOfTheMoment,
                         ::testing::Values(HookCase{"NoneInstalled", false, false, true},
                                           HookCase{"HookKeepsNativeHandling", true, true, true},
                                           HookCase{"HookTakesTheMessage", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptHooks, TheFirstClientStartsANewConnectionForThem) {
    ClientNet::SetScriptHooks(&kRecording);
    ClientNet* first = ClientNet::instance();
    EXPECT_EQ(heard.newConnections, 1);
    EXPECT_EQ(ClientNet::instance(), first);
    EXPECT_EQ(heard.newConnections, 1);
}

}  // namespace
