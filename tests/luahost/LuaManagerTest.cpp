#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "support/HostFixture.h"

namespace {

using Hollin::LuaManager;
using Testing::LogCapture;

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
    Ship(Testing::NumberedScripts(12, "\r\n"));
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

}  // namespace
