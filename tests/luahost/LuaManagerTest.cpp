#include <gtest/gtest.h>

#include "app/AppQuitDefend.h"
#include "app/Base.h"
#include "app/StartUp.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "luahost/HostFixture.h"

namespace {

using Hollin::LuaManager;
using Testing::LogCapture;

// A file list of `count` scripts, each noting its number and the frame it ran in.
Testing::Scripts Numbered(int count, const std::string& sep = "\n") {
    Testing::Scripts s;
    std::string list = "-- the game's scripts" + sep;
    for (int i = 0; i < count; ++i) {
        std::string name = "s" + std::to_string(i) + ".lua";
        s[name] = "ran = (ran or '') .. '" + std::to_string(i) + "@' .. (frame and frame() or -1) .. ' '";
        list += name + sep;
    }
    s["LuaFileList.lua"] = list;
    return s;
}

class ManagerTest : public Testing::HostTest {
protected:
    // Opens the bundles and starts the host the way the application facade does.
    void Start() {
        LuaFileUtils::Instance().Init();
        LuaManager* m = LuaManager::GetInstance();
        m->GetState()->binder().Function("", "frame", [] { return Engine::Time::frameCount(); });
        m->InitStart([this] { ++done; });
    }
    int done = 0;
};

TEST_F(ManagerTest, TheNativeModulesAreThereForTheScripts) {
    Ship({});
    Start();
    auto r = LuaManager::GetInstance()->GetState()->DoString(R"(
        local cjson, safe = require("cjson"), require("cjson.safe")
        local lpeg, bit32, socket = require("lpeg"), require("bit32"), require("socket.core")
        return cjson.encode({1, 2}), safe.decode("{bad"), lpeg.match(lpeg.P("ab"), "abc"),
               bit32.band(6, 3), type(socket.gettime), package.loaded["pb"]
    )");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(std::get<std::string>(r[0]), "[1,2]");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r[1]));
    EXPECT_EQ(std::get<double>(r[2]), 3);
    EXPECT_EQ(std::get<double>(r[3]), 2);
    EXPECT_EQ(std::get<std::string>(r[4]), "function");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r[5]));  // registered only once it exists
    EXPECT_EQ(LuaManager::GetInstance()->GetState()->GetTop(), 0);
}

TEST_F(ManagerTest, TheFileListLoadsTenEntriesPerStepCountingBlankAndCommentEntries) {
    // CR LF: every line adds an empty entry, so 12 scripts + 1 comment make 26 entries.
    Ship(Numbered(12, "\r\n"));
    Start();
    EXPECT_EQ(Global("ran"), "0@0 1@0 2@0 3@0 ");  // entries 0..9: comment, blank, s0, blank, ...
    EXPECT_EQ(done, 0);
    Steps(1);
    EXPECT_EQ(done, 0);
    Steps(1);
    EXPECT_EQ(done, 1);  // entries 20..25 and the completion in the third step
    EXPECT_EQ(Global("ran"), "0@0 1@0 2@0 3@0 4@1 5@1 6@1 7@1 8@1 9@2 10@2 11@2 ");
    EXPECT_EQ(LuaLooper::GetInstance()->luaState, LuaManager::GetInstance()->GetState());
}

TEST_F(ManagerTest, RequireAndTheListReachTheSameAssetAndTheUpdateCopyIsTheOneRun) {
    Testing::Scripts s = {{"a/b.lua", "count = (count or 0) + 1 return 'b'"},
                          {"main.lua", "local b = require('a.b') assert(b == 'b')"},
                          {"LuaFileList.lua", "main.lua\na/b.lua"}};
    s["x.lua"] = "which = 'shipped'";
    s["LuaFileList.lua"] += "\nx.lua";
    Ship(s);
    Testing::WriteScriptBundle(UpdateBundle("lua_update.bundle"), {{"x.lua", "which = 'updated'"}}, false);
    Start();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Global("count"), "2");  // once through require, once as a list entry
    EXPECT_EQ(Global("which"), "updated");
}

TEST_F(ManagerTest, AMissingFileListStopsTheStart) {
    Ship({});
    LogCapture log;
    Start();
    Steps(3);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "LuaManager StartMian Load filelist file not Exist "));
    EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
}

TEST_F(ManagerTest, AFailingEntryEndsTheWalkWithItsMessage) {
    struct Case {
        std::string list;
        Testing::Scripts scripts;
        std::string message;
    };
    const Case cases[] = {
        {"ok.lua\n missing.lua", {{"ok.lua", ""}}, "cannot open  missing.lua: No such file or directory"},
        {"bad.lua", {{"bad.lua", "local = 3"}}, "bad.lua:1:"},
        {"boom.lua", {{"boom.lua", "error('boom at load')"}}, "boom at load"},
    };
    for (const auto& c : cases) {
        Testing::Scripts s = c.scripts;
        s["LuaFileList.lua"] = c.list;
        Ship(s);
        LogCapture log;
        Start();
        Steps(2);
        EXPECT_EQ(done, 0) << c.list;
        EXPECT_TRUE(log.Contains(Engine::LogType::Exception, c.message)) << c.list;
        LuaManager::Reset();
        LuaLooper::Reset();
        LuaFileUtils::Reset();
        AssetBundleMgr::instance().Reset();
    }
}

TEST_F(ManagerTest, FrameErrorsReachTheEngineAndTheNextFrameCallsAgain) {
    Ship({{"LuaFileList.lua", "main.lua"},
          {"main.lua",
           "ticks = 0 Frame.AddUpdate(function() ticks = ticks + 1 if ticks == 2 then error('tick two') end "
           "end)"}});
    Start();
    LuaLooper* looper = LuaLooper::GetInstance();
    looper->UpdateEx();
    try {
        looper->UpdateEx();
        FAIL();
    } catch (const Engine::Lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("tick two"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
    }
    looper->UpdateEx();
    looper->LateUpdateEx();
    looper->FixedUpdateEx();
    EXPECT_EQ(Global("ticks"), "3");
    EXPECT_EQ(LuaManager::GetInstance()->GetState()->GetTop(), 0);
}

TEST_F(ManagerTest, CallsByNameAndReloads) {
    Ship({{"LuaFileList.lua", ""}, {"r.lua", "reloaded = (reloaded or 0) + 1"}});
    Start();
    LogCapture log;
    LuaManager* m = LuaManager::GetInstance();
    EXPECT_FALSE(m->CallFunction("Main.Init").has_value());
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Lua function Main.Init not exists"));
    m->ReloadLuaFiles({"r.lua", "", "-- r.lua", "r.lua"});
    EXPECT_EQ(Global("reloaded"), "2");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Reload: r.lua"));
    auto t = m->CreateLuaTable(2, 1);
    t.Set("k", 5);
    EXPECT_EQ(t.Get<int>("k"), 5);
    m->Close();
    EXPECT_EQ(m->GetState(), nullptr);
    EXPECT_FALSE(t.valid());
    EXPECT_FALSE(m->CallFunction("anything").has_value());
}

// The whole start: the entry component, the hand-over and the quit guard.
class StartUpTest : public Testing::HostTest {
protected:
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
    Steps(3);
    EXPECT_EQ(Global("frames"), "3");

    EXPECT_FALSE(Engine::Application::Quit());
    EXPECT_FALSE(Engine::Application::Quit());
    EXPECT_EQ(Global("defended"), "2");
    AppQuitDefend::DoQuit();
    EXPECT_TRUE(Engine::Application::quitRequested());
    EXPECT_EQ(Global("defended"), "2");
}

TEST_F(StartUpTest, TenEntriesNeedOnePauseAndFrameHooksWaitForTheHandOver) {
    Testing::Scripts s = Numbered(9);  // comment + 9 scripts = 10 entries, then the trailing empty one
    s["s8.lua"] += " Main = { Init = function() inited = true end }";
    Ship(s);
    Run();
    EXPECT_EQ(StartUp::state(), StartUp::State::LoadingScripts);
    EXPECT_EQ(LuaLooper::GetInstance()->luaState, nullptr);
    Steps(1);
    EXPECT_EQ(StartUp::state(), StartUp::State::Running);
    EXPECT_EQ(Global("inited"), "true");
}

TEST_F(StartUpTest, AnErrorInMainInitStopsTheStart) {
    Ship({{"LuaFileList.lua", "m.lua"},
          {"m.lua",
           "Main = { Init = function() error('init failed') end, Start = function() started = 1 end }"}});
    LogCapture log;
    Run();
    EXPECT_NE(StartUp::state(), StartUp::State::Running);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "init failed"));
    EXPECT_EQ(Global("started"), "nil");
    EXPECT_FALSE(AppQuitDefend::installed());
}

TEST_F(StartUpTest, AnInterruptedInstallIsSettledBeforeTheUpdateBundlesAreRead) {
    // A kill while a pack was being unpacked, before its move began: staging without a journal.
    Ship({{"LuaFileList.lua", "m.lua"}, {"m.lua", "source = 'shipped'"}});
    Testing::WriteScriptBundle(dir / "data/hollin/update/.hotupdate-staging/lua_update.bundle",
                               {{"LuaFileList.lua", "m.lua"}, {"m.lua", "source = 'half installed'"}});
    Run();
    EXPECT_EQ(Global("source"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(dir / "data/hollin/update/.hotupdate-staging"));
}

TEST_F(StartUpTest, BaseReachesTheFacade) {
    auto* b = Engine::GameObject::Create("b")->AddComponent<Hollin::Base>();
    EXPECT_EQ(&b->facade(), &Hollin::AppFacade::Instance());
}

}  // namespace
