/*
 * Runs the whole start of the game against a temporary package and data folder. The fixture writes
 * a version record, a test ships a script list, and adding the StartUp component begins the start;
 * the tests then follow it through its states and, where it pauses, step frames to move it on. The
 * scripts' own globals and the captured log show how far it got, while the looper's luaState stays
 * null until the hand-over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "UpdateServer.h"
#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/Base.h"
#include "app/FirstScene.h"
#include "app/StartUp.h"
#include "app/StartUpUpdate.h"
#include "engine/archive/Zip.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/core/Transform.h"
#include "hotupdate/VersionMgr.h"
#include "hotupdate/panel/HotUpdatePanel.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/TimerThread.h"
#include "support/HostFixture.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"

namespace {

using Testing::LogCapture;

// The whole start: the entry component, the hand-over and the quit guard.
class StartUpTest : public Testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Engine::Services::ResetForTests();
        WriteRecord(R"({"app_version": "1.0.0.0", "res_version": "1.0.0.2"})");
    }
    // The package's built-in version record.
    void WriteRecord(const std::string& text) { dir.Write("package/resources/version.json", text); }
    // AddComponent wakes the component, so part or all of the start has run when this returns.
    void Run() {
        go = Engine::GameObject::Create("StartUp");
        go->AddComponent<StartUp>();
    }
    Engine::GameObject* go = nullptr;
};

TEST_F(StartUpTest, AShortListRunsMainInitAndStartBeforeTheWakeUpReturns) {
    Ship({{"LuaFileList.lua", "main.lua"}, {"main.lua", R"(
              order = ""
              Main = { Init = function() order = order .. "init " end,
                       Start = function() order = order .. "start "
                                          Frame.AddUpdate(function(d) frames = (frames or 0) + 1 end) end }
              AppQuitLogic = { Defend = function() defended = (defended or 0) + 1 end }
          )"}});
    EXPECT_TRUE(Engine::Application::Quit());  // not guarded before the start
    Engine::Application::Configure({(dir / "package").string(), (dir / "data").string(), ""});
    Run();
    EXPECT_EQ(StartUp::state(), StartUp::State::Running);
    EXPECT_EQ(Global("order"), "init start ");
    EXPECT_EQ(Engine::Application::targetFrameRate(), 30);
    // The timer service runs from the wake-up on, with its one-second heartbeat.
    const auto heartbeat = TimerThread::instance().FindTimer(0);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(heartbeat.has_value());
    EXPECT_TRUE(heartbeat->isForever);
    EXPECT_EQ(heartbeat->dueTime, 1000);
    // Main.Start hooked a function into the frame update that adds one per step, so three steps
    // give "3".
    Steps(3);
    EXPECT_EQ(Global("frames"), "3");

    // Each refused quit calls Defend once, so two tries leave the count at 2.
    EXPECT_FALSE(Engine::Application::Quit());
    EXPECT_FALSE(Engine::Application::Quit());
    EXPECT_EQ(Global("defended"), "2");
    AppQuitDefend::DoQuit();
    EXPECT_TRUE(Engine::Application::quitRequested());
    // Still 2: DoQuit does not call Defend.
    EXPECT_EQ(Global("defended"), "2");
}

TEST_F(StartUpTest, TenEntriesNeedOnePauseAndFrameHooksWaitForTheHandOver) {
    // The comment, 8 scripts and the empty entry after the last newline: 10 entries.
    Testing::Scripts s = Testing::NumberedScripts(8);
    // Main goes into the last script, so it exists only once the other scripts have run.
    s["s7.lua"] += " Main = { Init = function() inited = true end }";
    Ship(s);
    Run();
    EXPECT_EQ(StartUp::state(), StartUp::State::LoadingScripts);
    // The scripts have run but the looper has no state yet, so frame hooks cannot fire through it
    // during the pause.
    EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
    EXPECT_EQ(Global("ran"),
              "0@-1 1@-1 2@-1 3@-1 4@-1 5@-1 6@-1 7@-1 ");  // all ten entries, Main.Init not yet
    EXPECT_EQ(Global("inited"), "nil");
    // One step ends the pause, and the hand-over then runs Main.Init.
    Steps(1);
    EXPECT_EQ(StartUp::state(), StartUp::State::Running);
    EXPECT_EQ(Global("inited"), "true");
}

TEST_F(StartUpTest, AnErrorInMainInitStopsTheStart) {
    Ship({{"LuaFileList.lua", "m.lua"},
          {"m.lua",
           "Main = { Init = function() error('init failed') end, Start = function() started = 1 end }"}});
    // The capture must exist before Run, as the error is logged within it.
    LogCapture log;
    Run();
    EXPECT_NE(StartUp::state(), StartUp::State::Running);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "init failed"));
    // Main.Start sets this global, so nil shows that the failed Init kept it from running.
    EXPECT_EQ(Global("started"), "nil");
    EXPECT_FALSE(AppQuitDefend::installed());
}

TEST_F(StartUpTest, AnInterruptedInstallIsSettledBeforeTheUpdateBundlesAreRead) {
    // A kill while a pack was being unpacked, before its move began: staging without a journal.
    Ship({{"LuaFileList.lua", "m.lua"}, {"m.lua", "source = 'shipped'"}});
    Testing::WriteScriptBundle(dir / "data/hollin/update/.hotupdate-staging/lua_update.bundle",
                               {{"LuaFileList.lua", "m.lua"}, {"m.lua", "source = 'half installed'"}});
    Run();
    // Had the staged bundle been read, this would be 'half installed'.
    EXPECT_EQ(Global("source"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(dir / "data/hollin/update/.hotupdate-staging"));
}

TEST_F(StartUpTest, TheVersionsAreReadAtTheStart) {
    Ship({{"LuaFileList.lua", "m.lua"}, {"m.lua", ""}});
    dir.Write("data/hollin/update/version.txt", "1.0.0.5");
    LogCapture log;
    Run();
    EXPECT_EQ(StartUp::state(), StartUp::State::Running);
    EXPECT_EQ(VersionMgr::instance().appVersion(), "1.0.0.0");
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.5");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "appVersion: 1.0.0.0, resVersion: 1.0.0.5"));
}

TEST_F(StartUpTest, AMissingOrMalformedVersionRecordStopsTheStart) {
    struct Case {
        std::optional<std::string> record;
        std::string message;
    };
    // A res_version of 2 is a number, not text, so it gets the same message as a missing one.
    const Case cases[] = {
        {std::nullopt, "the built-in resource \"version\" is missing from "},
        {"{not json", "the built-in resource \"version\" is not a JSON object"},
        {R"({"app_version": "1.0.0.0"})", "lacks the text member \"res_version\""},
        {R"({"app_version": "1.0.0.0", "res_version": 2})", "lacks the text member \"res_version\""},
        {R"({"app_version": "one", "res_version": "1.0.0.0"})", "holds a malformed version"},
    };
    Ship({{"LuaFileList.lua", "m.lua"}, {"m.lua", "Main = { Init = function() inited = true end }"}});
    for (const auto& c : cases) {
        // Each row starts from a fresh version manager and no record; the first row leaves it that
        // way.
        VersionMgr::ResetForTests();
        std::filesystem::remove(dir / "package/resources/version.json");
        if (c.record) WriteRecord(*c.record);
        LogCapture log;
        Run();
        EXPECT_EQ(StartUp::state(), StartUp::State::BeforeUpdate) << c.message;
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, "the start-up stops: ")) << c.message;
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.message)) << c.message;
        EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr) << c.message;
    }
}

// The hot update is on screen where the first scene has its top layer and the package the panel's
// layout; otherwise it is told in the log alone. Either way the game starts when it is over.
TEST_F(StartUpTest, TheHotUpdateShowsItsPanelWhereTheSceneAndThePackageHaveOne) {
    Ship({{"LuaFileList.lua", "m.lua"}, {"m.lua", "Main = { Init = function() inited = true end }"}});
    // An empty list means there is nothing to fetch, so the update ends by itself and the game can
    // start.
    dir.Write("www/update_list.json", "[]");
    Hollin::UpdateServer server((dir / "www").string());
    server.Start();
    for (bool withLayout : {true, false}) {
        SCOPED_TRACE(withLayout ? "with the layout" : "without the layout");
        // Each pass renews the player and the services and removes the bundle an earlier pass may
        // have left.
        StartPlayer();
        Engine::Services::ResetForTests();
        std::filesystem::remove(PackageBundle("baseres.bundle"));
        if (withLayout) {
            Engine::Archive::ZipWriter zip;
            // The layout is the demo's own, found relative to this source file, so the source tree
            // must be there when the test runs.
            zip.Add("Assets/GameRes/BaseRes/HotUpdatePanel.prefab",
                    Testing::ReadFile(std::filesystem::path(__FILE__).parent_path() /
                                      "../../examples/demo/bundles/baseres/BaseRes/HotUpdatePanel.prefab"));
            zip.Save(PackageBundle("baseres.bundle").string());
        }
        Engine::Settings::instance().Override("HotUpdate", "true");
        Engine::Settings::instance().Override("WebUrl", server.baseUrl());

        LogCapture log;
        // Builds the scene with its layers as well as the entry component, where Run would add the
        // component alone.
        FirstScene::Build();
        Steps(2);
        EXPECT_EQ(StartUp::state(), StartUp::State::Running);
        EXPECT_EQ(Global("inited"), "true");
        EXPECT_TRUE(log.Contains(Engine::LogType::Log, "hot update: nothing to update, resVersion: 1.0.0.2"));
        ASSERT_NE(GlobalObjs::s_topPanel, nullptr) << "the layers are found before the update";
        BasePanel* panel = PanelMgr::instance().GetPanelById(HotUpdatePanel::kPanelId);
        EXPECT_EQ(panel != nullptr, withLayout);
        // Exactly one of the two is there: the panel when the layout exists, otherwise an object
        // named HotUpdate.
        EXPECT_EQ(Engine::GameObject::Find("HotUpdate") != nullptr, !withLayout);
        if (panel) {
            EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_topPanel.get());
            EXPECT_FALSE(panel->gameObject()->activeSelf()) << "hidden once the update is over";
        }
        // Finding nothing to update does not count as giving up.
        EXPECT_FALSE(StartUp::updateGaveUp());
    }
}

TEST_F(StartUpTest, BaseReachesTheFacade) {
    auto* b = Engine::GameObject::Create("b")->AddComponent<Hollin::Base>();
    // Compares addresses: the facade a component reaches is the shared instance itself, not a
    // copy.
    EXPECT_EQ(&b->facade(), &Hollin::AppFacade::Instance());
}

}  // namespace
