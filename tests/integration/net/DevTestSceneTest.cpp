// The developer test scene against the development game server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DevGameServer.h"
#include "app/DevTestScene.h"
#include "app/settings/AppConst.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "net/ProtocolProcessor.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::LogType;

// Runs the scene against a real DevGameServer and judges it by its accessors, the captured log and
// the server's own counters. A test sets the address and port first, then calls Open(), then steps
// frames: the sockets make progress on their own, but the scene sees it only while the player
// steps. Address, port and hooks are static state shared by every test here, so TearDown puts them
// back.
class DevTestSceneTest : public Testing::PlayerTest {
protected:
    // The hooks capture locals of a test body that has already returned, so they are emptied
    // before the player goes and could call them.
    void TearDown() override {
        DevTestScene::playSound = nullptr;
        DevTestScene::playEffect = nullptr;
        Hollin::AppConst::SocketAddress.clear();
        Hollin::AppConst::SocketPort = 0;
        player.reset();
        Engine::Services::ResetForTests();
    }
    DevTestScene* Open() { return Engine::GameObject::Create("DevTestScene")->AddComponent<DevTestScene>(); }
    // The limit is ten seconds of real time, while each frame advances the game by only 2 ms. The
    // short sleep gives the socket side time to work between frames.
    bool StepUntil(const std::function<bool()>& cond) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->Step(1.0f / 500);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    Testing::LogCapture log;
};

TEST_F(DevTestSceneTest, GreetsTheServerLogsTheAnswerAndPlaysItsHooks) {
    DevGameServer server;
    // The scripts' address wins over the settings.
    Engine::Settings::instance().Override("SocketPort", "1");
    Hollin::AppConst::SocketAddress = "localhost";
    Hollin::AppConst::SocketPort = server.port();
    int sounds = 0, effects = 0;
    DevTestScene::playSound = [&] { ++sounds; };
    DevTestScene::playEffect = [&] { ++effects; };

    DevTestScene* scene = Open();
    ASSERT_TRUE(StepUntil([&] { return scene->answered(); }));
    EXPECT_EQ(scene->address(), "localhost");
    EXPECT_EQ(scene->port(), server.port());
    EXPECT_TRUE(
        log.Contains(LogType::Log, "DevTestScene: sayhello answered 0: hello from the developer test scene"));
    EXPECT_EQ(server.sayhelloCount(), 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(effects, 1);
    // One greeting per scene, whatever else the connection answers later.
    Steps(5);
    EXPECT_EQ(server.sayhelloCount(), 1);
}

TEST_F(DevTestSceneTest, AFailedConnectionIsReportedByTheConnectionsStateName) {
    int closedPort = 0;
    {
        DevGameServer gone;
        // The server picks its port and gives it up at the end of this block, so the later connect
        // finds nobody listening there.
        closedPort = gone.port();
    }
    Engine::Settings::instance().Override("SocketPort", std::to_string(closedPort));
    DevTestScene* scene = Open();
    ASSERT_TRUE(
        StepUntil([&] { return log.Contains(LogType::Warning, "DevTestScene: connection ConnectFail"); }));
    EXPECT_EQ(scene->address(), "127.0.0.1");
    EXPECT_FALSE(scene->answered());
}

TEST_F(DevTestSceneTest, WithoutAPortItSaysSoAndConnectsNowhere) {
    Open();
    // Nothing is awaited here: two frames are enough for the error, and for a connection attempt
    // to show in the log.
    Steps(2);
    EXPECT_TRUE(log.Contains(LogType::Error, "DevTestScene: no server port (SocketPort is 0)"));
    EXPECT_FALSE(log.Contains(LogType::Log, "DevTestScene: connecting"));
}

}  // namespace
