/*
 * Drives the Lua host through a whole start and checks what the scripts and the engine see of it.
 * A test ships script bundles, calls Start, lets frames pass with Steps, and then reads Lua
 * globals, captured log entries or the completion counter. The entries of LuaFileList.lua decide
 * which scripts run and in which frame, so several tests are small variations of that list. A
 * second fixture probes which library functions a script can reach, with and without the setting
 * that opens the whole library.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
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
        // Registered before InitStart because the first entries of the list already run inside
        // that call, and the scripts of the file list test call frame() as they load.
        m->GetState()->binder().Function("", "frame", [] { return Engine::Time::frameCount(); });
        m->InitStart([this] { ++done; });
    }
    // A counter and not a flag, so that a completion that ran twice would show up as 2.
    int done = 0;
};

TEST_F(ManagerTest, TheNativeModulesAreThereForTheScripts) {
    Ship({});
    Start();
    // On bad input safe.decode gives nil and a message, but in the middle of a return list Lua
    // keeps just the first value, so the count stays at eight. lpeg.match returns the position
    // after the match, 3 for the two characters of "ab". band(6, 3) combines binary 110 and 011 to
    // 010, which is 2.
    auto r = LuaManager::GetInstance()->GetState()->DoString(R"(
        local cjson, safe = require("cjson"), require("cjson.safe")
        local lpeg, bit32, socket = require("lpeg"), require("bit32"), require("socket.core")
        return cjson.encode({1, 2}), safe.decode("{bad"), lpeg.match(lpeg.P("ab"), "abc"),
               bit32.band(6, 3), type(socket.gettime), type(require("pb").encode),
               type(require("sproto.core").load), type(require("protobuf.c").decode)
    )");
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(std::get<std::string>(r[0]), "[1,2]");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(r[1]));
    EXPECT_EQ(std::get<double>(r[2]), 3);
    EXPECT_EQ(std::get<double>(r[3]), 2);
    EXPECT_EQ(std::get<std::string>(r[4]), "function");
    for (size_t i = 5; i < 8; ++i)
        EXPECT_EQ(std::get<std::string>(r[i]), "function") << i;
    // DoString has to leave the Lua stack as it found it, or leftovers would pile up with each
    // call.
    EXPECT_EQ(LuaManager::GetInstance()->GetState()->GetTop(), 0);
}

TEST_F(ManagerTest, TheFileListLoadsTenEntriesPerStepCountingBlankAndCommentEntries) {
    // Each case is a file list joined from `lines` by `sep` (no separator after the last line); the
    // scripts s0, s1, ... note the frame they ran in. The first step runs inside Start (frame 0).
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string sep;
        std::string ran;     // what the scripts noted once the list is done
        int completionStep;  // the step in which the completion runs
    };
    // The range is half open: scripts(0, 7) gives s0.lua to s6.lua.
    auto scripts = [](int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back("s" + std::to_string(i) + ".lua");
        return out;
    };
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The comment and the blank line use up places among the ten. With eleven entries, two of them
    // are not scripts, so s8 is the eleventh and runs one frame later. Exactly ten entries fill
    // the first step, and the end of the list is noticed only in the next one, hence completion
    // step 1 although each script ran in frame 0.
    const Case cases[] = {
        {"nine entries", with({"-- the game's scripts", ""}, scripts(0, 7)), "\n",
         "0@0 1@0 2@0 3@0 4@0 5@0 6@0 ", 0},
        {"ten entries", with({"-- the game's scripts", ""}, scripts(0, 8)), "\n",
         "0@0 1@0 2@0 3@0 4@0 5@0 6@0 7@0 ", 1},
        {"eleven entries", with({"-- the game's scripts", ""}, scripts(0, 9)), "\n",
         "0@0 1@0 2@0 3@0 4@0 5@0 6@0 7@0 8@1 ", 1},
        {"twenty-one entries", with({"-- the game's scripts"}, scripts(0, 20)), "\n",
         "0@0 1@0 2@0 3@0 4@0 5@0 6@0 7@0 8@0 9@1 10@1 11@1 12@1 13@1 14@1 15@1 16@1 17@1 18@1 19@2 ", 2},
        // CR LF: an empty entry after every line, so six lines make eleven entries.
        {"CR LF", with({"-- the game's scripts"}, scripts(0, 5)), "\r\n", "0@0 1@0 2@0 3@0 4@1 ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frames count on across the cases; each script notes its frame since this case's start.
        const std::string start = std::to_string(Engine::Time::frameCount());
        Testing::Scripts s;
        std::string list;
        for (const auto& line : c.lines) {
            // An empty list marks the first line, which gets no separator. That holds because each
            // case opens with a comment line; a blank first line would lose its separator and
            // shift the count of entries.
            if (!list.empty()) list += c.sep;
            list += line;
            // Five characters are the "s" and ".lua", so "s12.lua" yields substr(1, 2), which is
            // "12". The generated script appends text such as "12@1 " to the global ran.
            if (line.starts_with("s"))
                s[line] = "ran = (ran or '') .. '" + line.substr(1, line.size() - 5) + "@' .. (frame() - " +
                          start + ") .. ' '";
        }
        s["LuaFileList.lua"] = list;
        Ship(s);
        Start();
        // With completion step 0 the loop is skipped, and the completion must already have run
        // inside Start. Otherwise done has to stay 0 right up to the last step.
        for (int step = 1; step <= c.completionStep; ++step) {
            EXPECT_EQ(done, 0) << "before step " << step;
            Steps(1);
        }
        EXPECT_EQ(done, 1);
        // The looper holds the state once the completion has run; after a start that stops early
        // it is still null, as the test of the missing list shows.
        EXPECT_EQ(LuaLooper::GetInstance()->luaState, LuaManager::GetInstance()->GetState());
        Steps(1);  // the walk is over: nothing runs again
        EXPECT_EQ(done, 1);
        EXPECT_EQ(Global("ran"), c.ran);

        // The counter belongs to the fixture and the host to the services, so both are reset. The
        // next case then starts with a new Lua state in which ran is nil again.
        done = 0;
        Engine::Services::ResetForTests();
    }
}

TEST_F(ManagerTest, RequireAndTheListReachTheSameAssetAndTheUpdateCopyIsTheOneRun) {
    Testing::Scripts s = {{"a/b.lua", "count = (count or 0) + 1 return 'b'"},
                          {"main.lua", "local b = require('a.b') assert(b == 'b')"},
                          {"LuaFileList.lua", "main.lua\na/b.lua"}};
    // x.lua exists in the shipped bundle and in the update bundle with different contents, so the
    // value of which tells which copy was run.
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
    // A few more frames show that the completion is not merely late.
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
    // The space before missing.lua is part of the entry, since entries are not trimmed; the
    // message therefore has two spaces after "open". The other two cases separate a script that
    // does not compile from one that compiles and raises an error while it runs.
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
        Engine::Services::ResetForTests();
    }
}

TEST_F(ManagerTest, FrameErrorsReachTheEngineAndTheNextFrameCallsAgain) {
    Ship({{"LuaFileList.lua", "main.lua"},
          {"main.lua",
           "ticks = 0 Frame.AddUpdate(function() ticks = ticks + 1 if ticks == 2 then error('tick two') end "
           "end)"}});
    Start();
    LuaLooper* looper = LuaLooper::GetInstance();
    // The looper is called directly, so that the exception of the second tick arrives here. The
    // first call makes ticks 1, the second raises at 2, and the third must reach 3, which shows
    // that the failing function stays registered.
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
    // The blank and the commented name are passed over as in the file list, while r.lua runs once
    // for each time it is named, giving 2.
    m->ReloadLuaFiles({"r.lua", "", "-- r.lua", "r.lua"});
    EXPECT_EQ(Global("reloaded"), "2");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "Reload: r.lua"));
    auto t = m->CreateLuaTable(2, 1);
    t.Set("k", 5);
    EXPECT_EQ(t.Get<int>("k"), 5);
    // The table handle t outlives the state on purpose: after Close it must report itself invalid,
    // and a call by name must give no value instead of touching the closed state.
    m->Close();
    EXPECT_EQ(m->GetState(), nullptr);
    EXPECT_FALSE(t.valid());
    EXPECT_FALSE(m->CallFunction("anything").has_value());
}

}  // namespace

namespace {

class SandboxTest : public Testing::HostTest {
protected:
    // Starts the host and returns the probed names a script can reach, joined by spaces in the
    // order of the probe list.
    std::string Reach() {
        Ship({});
        LuaFileUtils::Instance().Init();
        LuaManager::GetInstance()->InitStart([] {});
        // Each dotted name is walked from _G one part at a time: "os.execute" looks up os, then
        // execute in it, and "value and" stops the walk at the first nil. ffi is a module and not
        // a global, so it is tried through require, with pcall catching the failure.
        auto r = LuaManager::GetInstance()->GetState()->DoString(R"(
            local seen = {}
            for _, name in ipairs({"os.execute", "os.exit", "os.getenv", "os.remove", "io", "dofile",
                                   "loadfile", "package.loadlib"}) do
                local value = _G
                for part in name:gmatch("[^.]+") do value = value and value[part] end
                if value ~= nil then seen[#seen + 1] = name end
            end
            if pcall(require, "ffi") then seen[#seen + 1] = "ffi" end
            return table.concat(seen, " "), type(os.time()), type(os.clock()), type(os.date("%Y"))
        )");
        // The time functions of os must remain usable even where its other functions are taken
        // away.
        EXPECT_EQ(std::get<std::string>(r[1]), "number");
        EXPECT_EQ(std::get<std::string>(r[2]), "number");
        EXPECT_EQ(std::get<std::string>(r[3]), "string");
        return std::get<std::string>(r[0]);
    }
};

TEST_F(SandboxTest, ScriptsCannotRunProgramsOpenFilesOrLoadNativeCode) {
    EXPECT_EQ(Reach(), "");
}

TEST_F(SandboxTest, ADevelopmentPackageMayAskForTheWholeLibrary) {
    // The setting must be in place before Reach brings up the host and its Lua state.
    Engine::Settings::instance().Override("LuaUnsafeLibraries", "true");
    const std::string reached = Reach();
    // ffi is LuaJIT's; the reference Lua has none to give.
    const bool luajit =
        std::get<bool>(LuaManager::GetInstance()->GetState()->DoString("return jit ~= nil").at(0));
    EXPECT_EQ(reached,
              std::string("os.execute os.exit os.getenv os.remove io dofile loadfile package.loadlib") +
                  (luajit ? " ffi" : ""));
}

}  // namespace
