/*
 * Checks that a script changed on disk is loaded again into the running Lua state. The fixture
 * writes a small script folder, points the file lookup at it and starts the host; the tests then
 * rewrite files and evaluate Lua expressions to see which version is in force. Two tests call
 * Reload directly, and the last goes through a folder watch and the player's frames.
 */
#include "luahost/ScriptReloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/GameObject.h"
#include "support/HostFixture.h"

namespace {

using Hollin::LuaManager;

class ScriptReloaderTest : public Testing::HostTest {
protected:
    // The scripts as plain files, the way `hollin --scripts DIR` reads them.
    void Start() {
        // Rules.lua is left out of the load list, so it enters the state only when a test requires
        // it.
        dir.Write("scripts/LuaFileList.lua", "Game/Score.lua\n");
        dir.Write("scripts/Game/Score.lua", kScore);
        dir.Write("scripts/Game/Rules.lua",
                  "return { limit = 1, OnReload = function() rulesReloaded = true end }");
        LuaFileUtils& files = LuaFileUtils::Instance();
        // Turns the lookup from bundles to plain files. The test folder goes to the front of the
        // search paths, so its scripts are found before others of the same name.
        files.beZip = false;
        files.searchPaths.insert(files.searchPaths.begin(), (dir / "scripts/?.lua").string());
        LuaManager::GetInstance()->InitStart([] {});
    }
    // Wrapping the expression in tostring makes each result a string, so nil reads as "nil" and a
    // number needs no separate case.
    std::string Eval(const std::string& expression) {
        auto r = LuaManager::GetInstance()->GetState()->DoString("return tostring(" + expression + ")");
        return std::get<std::string>(r.at(0));
    }
    static constexpr const char* kScore =
        "Score = { points = 1, OnReload = function() reloads = (reloads or 0) + 1 end }";
};

TEST_F(ScriptReloaderTest, ReloadsRunTheNewCodeAndAFileWithAnErrorKeepsTheOld) {
    Start();
    EXPECT_EQ(Eval("Score.points"), "1");
    dir.Write("scripts/Game/Score.lua",
              "Score = { points = 2, OnReload = function() reloads = (reloads or 0) + 1 end }");
    Testing::LogCapture log;
    EXPECT_TRUE(ScriptReloader::Reload("Game/Score.lua"));
    EXPECT_EQ(Eval("Score.points"), "2");
    EXPECT_EQ(Eval("reloads"), "1");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Reload: Game/Score.lua"));

    // The table is never closed, so the chunk fails to compile at "oops" on its second line.
    // Nothing of it runs, and points keeps the value 2.
    dir.Write("scripts/Game/Score.lua", "Score = { points = 3 \n oops");
    EXPECT_FALSE(ScriptReloader::Reload("Game/Score.lua"));
    EXPECT_EQ(Eval("Score.points"), "2");
    bool reported = false;
    for (const auto& e : log.entries()) {
        if (e.type == Engine::LogType::Error && e.text.find("Game/Score.lua:2:") != std::string::npos) {
            reported = true;
            // The report has to fit on one line, so it carries no stack traceback.
            EXPECT_EQ(e.text.find('\n'), std::string::npos) << e.text;
        }
    }
    EXPECT_TRUE(reported);

    // A module `require` keeps is replaced by the reloaded table, whose OnReload runs.
    LuaManager::GetInstance()->GetState()->DoString("Rules = require('Game.Rules')");
    dir.Write("scripts/Game/Rules.lua",
              "return { limit = 5, OnReload = function() rulesReloaded = true end }");
    EXPECT_TRUE(ScriptReloader::Reload("Game/Rules.lua"));
    // Read through require and not through the global Rules, because it is the table kept for
    // require that the reload replaces.
    EXPECT_EQ(Eval("require('Game.Rules').limit"), "5");
    EXPECT_EQ(Eval("rulesReloaded"), "true");
}

// The load list is named like a script but holds names: saved, it is not run.
TEST_F(ScriptReloaderTest, TheLoadListIsNotRunAsAScript) {
    Start();
    dir.Write("scripts/LuaFileList.lua", "-- the order\nGame/Score.lua\nGame/Rules.lua\n");
    Testing::LogCapture log;
    // Run as Lua, a line such as Game/Score.lua would be a syntax error. The loop below makes sure
    // no such error is logged, and the reason for leaving the file alone appears as an ordinary
    // log entry.
    EXPECT_FALSE(ScriptReloader::Reload("LuaFileList.lua"));
    for (const auto& e : log.entries())
        EXPECT_NE(e.type, Engine::LogType::Error) << e.text;
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Not reloaded: LuaFileList.lua ("))
        << log.entries().size();
}

TEST_F(ScriptReloaderTest, SavedFilesAreReloadedOnceInTheFrameAfterTheySettle) {
    Start();
    auto* reloader = Engine::GameObject::Create("ScriptReloader")->AddComponent<ScriptReloader>();
    reloader->settleSeconds = 0.05;
    reloader->Watch(Engine::FileWatch::Inotify((dir / "scripts").string()));
    // Twenty quick saves stand for an editor that writes a file in bursts. The last one sets
    // points to 119, so that value shows that the final contents were loaded.
    for (int i = 0; i < 20; ++i)
        dir.Write("scripts/Game/Score.lua", "Score = { points = " + std::to_string(100 + i) + " }");
    dir.Write("scripts/notes.txt", "not a script");
    Testing::LogCapture log;
    // The wait is bounded by real time, so a reload that never comes fails the check below instead
    // of hanging the test. The sleep lets real time pass between the frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (Eval("Score.points") != "119" && std::chrono::steady_clock::now() < until) {
        player->Step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Eval("Score.points"), "119");
    int reloads = 0;
    // The comparison adds 1 for each matching entry; a total of 1 means the twenty saves were
    // gathered into a single reload.
    for (const auto& e : log.entries())
        reloads += e.text == "Reload: Game/Score.lua";
    EXPECT_EQ(reloads, 1);
}

}  // namespace
