/*
 * Runs the statistics overlay inside a stepped player and checks it from outside, through the JSON
 * lines it writes, the pixels it draws and the global traffic-analysis switch. The fixture gives
 * the canvas and the player's renderer one 320 by 200 frame, and the tests hand the same frame to
 * the overlay, so what it draws can be read back from that screen. Game time passes as the tests
 * step the player.
 */
#include "app/StatsOverlay.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Services.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/Canvas.h"
#include "net/NetDataAnalysis.h"
#include "support/PlayerFixture.h"

namespace {

class StatsOverlayTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The switch is global and the tests read it to see whether the overlay turned counting
        // on, so each one starts with it off.
        NetDataAnalysis::SetOpenNetAnalysis(false);
        Engine::Services::ResetForTests();
        Engine::Canvas::SetFrame(&frame);
        player->SetRenderer([this] { frame.Render(); });
    }
    void TearDown() override {
        // The canvas holds a pointer to a member of this fixture, so it is cleared while the frame
        // still exists.
        Engine::Canvas::SetFrame(nullptr);
        PlayerTest::TearDown();
    }
    Engine::FrameRenderer frame{320, 200};
};

TEST_F(StatsOverlayTest, WritesOneLineOfFiguresPerSecondOfGameTime) {
    auto* stats = Engine::GameObject::Create("Stats")->AddComponent<StatsOverlay>();
    stats->SetFrame(&frame);
    const std::string path = (dir / "stats.jsonl").string();
    stats->WriteJsonTo(path);
    EXPECT_TRUE(NetDataAnalysis::GetOpenAnalysis());  // the traffic is counted for the lines
    NetDataAnalysis::GetInstance().AddSendData("sayhello", 12);
    // 95 steps of 1/30 s are three whole seconds (90 frames) and five frames more, which are
    // written only when the overlay is destroyed.
    for (int i = 0; i < 95; ++i)
        player->Step(1.0f / 30);
    Engine::Object::Destroy(stats->gameObject());
    player->Step(1.0f / 30);
    EXPECT_FALSE(NetDataAnalysis::GetOpenAnalysis());

    std::istringstream in(Testing::ReadFile(path));
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 4u);  // three whole seconds and the frames after the last
    EXPECT_NEAR(lines[1]["t"].get<double>(), 2.0, 1e-3);
    EXPECT_EQ(lines[1]["frames"], 30);
    EXPECT_GE(lines[0]["frame_ms_max"].get<double>(), lines[0]["frame_ms_avg"].get<double>());
    // The 12 was counted before the first step and still stands in the third line, so the figure
    // is a running total, not one second's share.
    EXPECT_EQ(lines[2]["sent"]["sayhello"], 12);
    EXPECT_EQ(lines[2]["connected"], false);
}

// Torn down with the scene, the overlay writes its last line without making a connection: no
// object may be made once the player is going away.
TEST_F(StatsOverlayTest, ItsLastLineAtTeardownLeavesTheConnectionAlone) {
    auto* stats = Engine::GameObject::Create("Stats")->AddComponent<StatsOverlay>();
    stats->SetFrame(&frame);
    const std::string path = (dir / "stats.jsonl").string();
    stats->WriteJsonTo(path);
    Steps(5);
    {
        Testing::LogCapture log;
        player.reset();
        for (const auto& e : log.entries())
            EXPECT_NE(e.type, Engine::LogType::Exception) << e.text;
    }
    std::istringstream in(Testing::ReadFile(path));
    std::string line, last;
    while (std::getline(in, line))
        last = line;
    // Stops here when nothing was written, because parsing an empty string would throw.
    ASSERT_FALSE(last.empty());
    EXPECT_GT(nlohmann::json::parse(last)["frames"].get<int>(), 0);
    EXPECT_EQ(nlohmann::json::parse(last)["connected"], false);
}

TEST_F(StatsOverlayTest, ShownItDrawsOverEverythingAndF3HidesIt) {
    auto* stats = Engine::GameObject::Create("Stats")->AddComponent<StatsOverlay>();
    stats->SetFrame(&frame);
    player->Step(1.0f / 30);
    const Engine::Color32 before = frame.screen().GetPixel(24, 24);
    stats->SetVisible(true);
    EXPECT_TRUE(NetDataAnalysis::GetOpenAnalysis());
    for (int i = 0; i < 10; ++i)
        player->Step(1.0f / 30);
    const Engine::Color32 shown = frame.screen().GetPixel(24, 24);
    EXPECT_NE(shown, before);  // the frame-time graph

    // The key is down for one step and up for the next, so the pixel compared below comes from a
    // frame stepped after the release.
    Engine::Input::PressKey(Engine::KeyCode::F3);
    player->Step(1.0f / 30);
    Engine::Input::ReleaseKey(Engine::KeyCode::F3);
    player->Step(1.0f / 30);
    EXPECT_FALSE(stats->visible());
    EXPECT_FALSE(NetDataAnalysis::GetOpenAnalysis());
    EXPECT_EQ(frame.screen().GetPixel(24, 24), before);
}

}  // namespace
