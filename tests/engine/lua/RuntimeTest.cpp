/*
 * Runs a LuaState against scripts held in memory and checks loading, error reports and the
 * per-frame entry points. The fixture installs a reader over a map and a printer that appends to a
 * vector, so a test adds a script by writing to the map and sees in the list of reads what was
 * asked for. Start needs the bootstrap to be readable, and tests that use require or Frame call it
 * first. The frame entry points leave values on the Lua stack for the caller to pop: one after
 * success, two after a failed Update.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "support/TempDir.h"

namespace {

using Engine::Lua::LuaException;
using Engine::Lua::LuaState;
using Engine::Lua::Value;

// A state whose reader serves scripts from a map, with the runtime's bootstrap among them.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        scripts[LuaState::kBootstrapName] = std::string(LuaState::BootstrapSource());
        // The map is searched when a script is asked for, so tests can add or replace entries
        // after this.
        state.SetReader(
            [this](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
                reads.push_back(name);
                auto it = scripts.find(name);
                if (it == scripts.end()) return std::nullopt;
                return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
            },
            [](const std::string& name) { return "\n\tno entry " + name + " in the test's scripts"; });
        state.SetPrinter([this](const std::string& line) { printed.push_back(line); });
    }

    double Number(const std::string& expr) {
        auto r = state.DoString("return " + expr);
        // No result gives -1, while a result of another type makes std::get throw
        // std::bad_variant_access and fails the test.
        return r.empty() ? -1 : std::get<double>(r[0]);
    }

    // Runs one frame's three entry points and checks the stack protocol of each.
    void Frame(float dt = 0.5f) {
        int top = state.GetTop();
        // The second delta is twice the first, so swapped arguments would show. An ASSERT here
        // returns from Frame alone, and the calling test goes on.
        ASSERT_EQ(state.Update(dt, dt * 2), 0) << state.ToString(-1);
        EXPECT_EQ(state.GetTop(), top + 1);
        state.Pop(1);
        ASSERT_EQ(state.LateUpdate(), 0) << state.ToString(-1);
        state.Pop(1);
        ASSERT_EQ(state.FixedUpdate(0.02f), 0) << state.ToString(-1);
        state.Pop(1);
    }

    std::map<std::string, std::string> scripts;
    std::vector<std::string> reads;
    std::vector<std::string> printed;
    // Declared last so that it is destroyed first, while the containers its callbacks use still
    // exist.
    LuaState state;
};

TEST_F(Runtime, StartMovesPackagePathAwayAndRoutesRequireThroughTheReader) {
    // The trailing ';;' yields empty entries, which are left out of the returned list: two paths
    // come back from this string.
    state.DoString("package.path = './?.lua;/opt/x/?.lua;;'");
    std::vector<std::string> moved = state.Start();
    EXPECT_EQ(moved, (std::vector<std::string>{"./?.lua", "/opt/x/?.lua"}));
    EXPECT_EQ(std::get<std::string>(state.DoString("return package.path")[0]), "");

    scripts["Logic/Util"] = "return { answer = 42, loaded = (loaded or 0) + 1 }";
    EXPECT_EQ(Number("require('Logic.Util').answer"), 42);
    EXPECT_EQ(Number("require('Logic.Util').loaded"), 1);  // loaded once
    EXPECT_EQ(reads.back(), "Logic/Util");

    try {
        state.DoString("require('Missing.Module')");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("no script 'Missing/Module' in the script reader"),
                  std::string::npos);
    }
    scripts["Bad/Syntax"] = "return {";
    try {
        state.DoString("require('Bad.Syntax')");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("Bad/Syntax"), std::string::npos) << e.what();
    }
}

// Works in a folder for the length of a test.
class InFolder {
public:
    // The working folder belongs to the whole process, so the old one is stored before the change
    // and put back by the destructor.
    explicit InFolder(const std::filesystem::path& dir) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(m_previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

TEST_F(Runtime, RequireSearchesNothingButTheReader) {
    // A native library and a script in the working folder, under the names Lua's own searchers try.
    Testing::TempDir dir;
    // The literal is split because the E after \x7f would be read as a further hex digit of the
    // escape.
    dir.Write("x.so",
              "\x7f"
              "ELF not really a library");
    dir.Write("x/y.so",
              "\x7f"
              "ELF not really a library");
    dir.Write("x.lua", "fromDisk = true return {}");
    dir.Write("x/y.lua", "fromDisk = true return {}");
    // Declared after dir, so it is destroyed first and the old working folder is restored while
    // dir still exists.
    InFolder here(dir.path());
    state.Start();

    struct Case {
        std::string module, path;
    };
    // The dotted name checks both forms at once: 'x.y' stays as it is in the preload line and
    // becomes 'x/y' for the reader.
    for (const Case& c : {Case{"x", "x"}, Case{"x.y", "x/y"}}) {
        try {
            state.DoString("require('" + c.module + "')");
            ADD_FAILURE() << c.module << " was loaded";
        } catch (const LuaException& e) {
            // The whole list of places tried: the preloaded modules and the reader, nothing else.
            std::string tried = "module '" + c.module + "' not found:\n\tno field package.preload['" +
                                c.module + "']\n\tno script '" + c.path + "' in the script reader";
            std::string what = e.what();
            // Matching from the start of 'module' to the end of the message leaves no room for
            // another searcher's line between or after these two.
            EXPECT_TRUE(what.ends_with(tried)) << what;
        }
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(state.DoString("return fromDisk")[0]));
}

TEST_F(Runtime, AnOpenedModuleIsFoundByRequireWhetherOrNotItRegistersItself) {
    // One opener only answers its module; the other registers a table itself and answers something else.
    lua_CFunction answering = [](lua_State* L) -> int {
        lua_newtable(L);
        lua_pushvalue(L, 1);
        lua_setfield(L, -2, "name");
        return 1;
    };
    lua_CFunction registering = [](lua_State* L) -> int {
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_newtable(L);
        lua_pushliteral(L, "itself");
        lua_setfield(L, -2, "name");
        // The stack is name, _LOADED, table here, so -2 is _LOADED and the table is stored under
        // the module's name.
        lua_setfield(L, -2, lua_tostring(L, 1));
        // The registered table wins over the returned value, so require does not hand this string
        // to its caller.
        lua_pushliteral(L, "not the module");
        return 1;
    };
    EXPECT_EQ(state.CallOpener("answers.core", answering), 1);
    EXPECT_TRUE(lua_istable(state.L(), -1));  // the results stay on the stack
    EXPECT_EQ(state.CallOpener("registers", registering), 1);
    state.SetTop(0);
    state.Start();

    auto r = state.DoString("return require('answers.core').name, require('registers').name");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::get<std::string>(r[0]), "answers.core");
    EXPECT_EQ(std::get<std::string>(r[1]), "itself");
    EXPECT_EQ(reads, std::vector<std::string>{LuaState::kBootstrapName});  // the reader was not asked
}

TEST_F(Runtime, DoFileNamesTheChunkAndReportsEachKindOfFailure) {
    state.Start();
    scripts["ok.lua"] =
        "\xEF\xBB\xBF"
        "x = 5 return x, 'two'";
    auto r = state.DoFile("ok.lua");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::get<double>(r[0]), 5);

    struct Case {
        std::string name, source, message;
    };
    const Case cases[] = {
        {"missing.lua", "", "cannot open missing.lua: No such file or directory\n\tno entry missing.lua"},
        {"syntax.lua", "local = 1", "syntax.lua:1:"},
        {"runtime.lua", "\n\nerror('stop here')", "runtime.lua:3: stop here"},
        {"binary.lua", "\033LJ\002junk", "binary.lua: precompiled chunks are not accepted"},
    };
    for (const auto& c : cases) {
        if (!c.source.empty()) scripts[c.name] = c.source;
        try {
            state.DoFile(c.name);
            ADD_FAILURE() << c.name << " ran";
        } catch (const LuaException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(Runtime, StartNeedsTheBootstrap) {
    scripts.clear();
    EXPECT_THROW(state.Start(), LuaException);
    EXPECT_FALSE(state.started());
    // Even without a start, Update returns non-zero and pushes the two values of a failure, with
    // the message on top, so callers can handle both cases alike.
    EXPECT_NE(state.Update(0.1f, 0.1f), 0);  // the protocol holds before a start too
    EXPECT_EQ(state.ToString(-1), "the Lua runtime has not been started");
    state.Pop(2);
}

TEST_F(Runtime, PrintWritesOneLineThroughThePrinter) {
    state.DoString("print('a', 1, nil, true)");
    EXPECT_EQ(printed, std::vector<std::string>{"a\t1\tnil\ttrue"});
}

TEST_F(Runtime, FrameListenersReceiveTheDeltasInOrderAndChangesWaitForTheNextFrame) {
    state.Start();
    // Declaring second before assigning it lets the function capture the local and remove itself.
    // The step is formatted because 0.02f is not exactly 0.02 as a double.
    state.DoString(R"(
        log = {}
        local function note(s) log[#log + 1] = s end
        Frame.AddUpdate(function(d, u) note("u1:" .. d .. "/" .. u) end)
        local second
        second = Frame.AddUpdate(function()
            note("u2")
            Frame.Remove(second)                      -- still called this frame
            Frame.AddUpdate(function() note("u3") end) -- first called next frame
        end)
        Frame.AddLateUpdate(function() note("late") end)
        Frame.AddFixedUpdate(function(step) note("fixed:" .. string.format("%.2f", step)) end)
    )");
    Frame();
    Frame();
    auto log = state.DoString("return table.concat(log, ' ')");
    // In frame one u2 still runs after removing itself and u3 waits; in frame two u3 has taken its
    // place, which leaves u1 and u3 for the count below.
    EXPECT_EQ(std::get<std::string>(log[0]), "u1:0.5/1 u2 late fixed:0.02 u1:0.5/1 u3 late fixed:0.02");
    EXPECT_EQ(Number("Frame.Count('update')"), 2);
    EXPECT_EQ(std::get<bool>(state.DoString("return Frame.Remove({})")[0]), false);
}

TEST_F(Runtime, AnErrorInAnEntryPointLeavesTheStateUsable) {
    state.Start();
    state.DoString(R"(
        calls = 0
        Frame.AddUpdate(function() calls = calls + 1; if calls == 1 then error("first frame fails") end end)
    )");
    int top = state.GetTop();
    ASSERT_NE(state.Update(0.1f, 0.1f), 0);
    // A failed Update leaves two values instead of one, so the caller pops two to get back to top.
    EXPECT_EQ(state.GetTop(), top + 2);
    EXPECT_NE(state.ToString(-1).find("first frame fails"), std::string::npos);
    EXPECT_NE(state.LastTraceback().find("stack traceback"), std::string::npos);
    state.Pop(2);
    // The listener that failed stays registered and is called again, which brings calls to 2.
    Frame();
    EXPECT_EQ(Number("calls"), 2);
    EXPECT_THROW(state.DoString("Frame.AddUpdate(5)"), LuaException);
}

}  // namespace
