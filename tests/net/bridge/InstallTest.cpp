// The bridge in the client's connection: installed after the client was made, it still names the
// sessions sent, and a new client clears the names.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "net/ClientNet.h"
#include "net/bridge/NetworkManager.h"
#include "support/PlayerFixture.h"

namespace {

using Hollin::NetworkManager;

class BridgeInstall : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        NetworkManager::ResetForTests();
    }
    void TearDown() override {
        ClientNet::SetScriptHooks(nullptr);
        NetworkManager::ResetForTests();
        PlayerTest::TearDown();
    }
};

TEST_F(BridgeInstall, AClientMadeBeforeNamesItsSessions) {
    ClientNet* net = ClientNet::instance();
    net->Init();
    net->Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 3, 4, 1);
    EXPECT_EQ(NetworkManager::GetProtoBySession(4), std::nullopt);  // no bridge yet

    NetworkManager::Install();
    NetworkManager::Install();  // once or twice, the same
    net->Send("sayhello", std::vector<uint8_t>{1, 2, 3}, 3, 5, 1);
    EXPECT_EQ(NetworkManager::GetProtoBySession(5), std::optional<std::string>("sayhello"));
}

TEST_F(BridgeInstall, ANewClientClearsTheNames) {
    NetworkManager::Install();
    NetworkManager::OnSendData(3, "sayhello");
    ClientNet* first = ClientNet::instance();
    EXPECT_EQ(NetworkManager::GetProtoBySession(3), std::nullopt);

    NetworkManager::OnSendData(3, "sayhello");
    ClientNet::instance();  // the same client: the names stay
    EXPECT_EQ(NetworkManager::GetProtoBySession(3), std::optional<std::string>("sayhello"));

    Engine::Object::DestroyImmediate(first->gameObject());
    ClientNet::instance();
    EXPECT_EQ(NetworkManager::GetProtoBySession(3), std::nullopt);
}

}  // namespace
