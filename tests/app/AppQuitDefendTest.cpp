/*
 * Checks how a running game guards its quit. Each test ships a small main script, starts the game
 * through the StartUp component and then asks the application to quit; the answer depends on
 * whether the Lua function AppQuitLogic.Defend exists at that moment.
 */
#include "app/AppQuitDefend.h"

#include <gtest/gtest.h>

#include <string>

#include "app/StartUp.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/TimerThread.h"
#include "support/HostFixture.h"

namespace {

using Testing::LogCapture;

class AppQuitDefendTest : public Testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Engine::Services::ResetForTests();
        // The start-up reads this record and stops without it.
        dir.Write("package/resources/version.json",
                  R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
    }
    void Start(const std::string& main) {
        Ship({{"LuaFileList.lua", "main.lua"}, {"main.lua", main}});
        Engine::Application::Configure({(dir / "package").string(), (dir / "data").string(), ""});
        Engine::GameObject::Create("StartUp")->AddComponent<StartUp>();
        // A fatal check here leaves only Start, not the test that called it.
        ASSERT_EQ(StartUp::state(), StartUp::State::Running);
        ASSERT_TRUE(AppQuitDefend::installed());
    }
};

TEST_F(AppQuitDefendTest, AGameWithoutTheDefenceQuitsWithAWarning) {
    Start("Main = { Init = function() end, Start = function() end }");
    LogCapture log;
    EXPECT_TRUE(Engine::Application::Quit());
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning,
                             "Lua function AppQuitLogic.Defend not exists: the quit is not guarded"));
}

TEST_F(AppQuitDefendTest, TheDefenceDecidesOnceItExistsEvenWhenDefinedLate) {
    Start("Main = { Init = function() end, Start = function() end }");
    Hollin::LuaManager::GetInstance()->GetState()->DoString(
        "AppQuitLogic = { Defend = function() asked = (asked or 0) + 1 end }");
    // Defend returns nothing and the quit is still refused: that it exists is enough, and it is
    // looked up at the quit, not at the start.
    EXPECT_FALSE(Engine::Application::Quit());
    EXPECT_FALSE(Engine::Application::quitRequested());
    EXPECT_EQ(Global("asked"), "1");
    // DoQuit goes through without asking the defence again.
    AppQuitDefend::DoQuit();
    EXPECT_TRUE(Engine::Application::quitRequested());
}

}  // namespace
