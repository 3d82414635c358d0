/*
 * Checks that a LuaState with its unsafe libraries closed loads Lua source but no compiled chunks.
 * PutCompiledChunk makes a real chunk through the C API and leaves it in a global, and the tests
 * then offer it to the load functions, to the native functions found on the stack during a load,
 * and to require. The last test lists what remains of the debug and JIT tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"

// Scripts compile source only: compiled code is not checked when it loads, so a chunk patched by hand
// could read and write memory at will, and the functions that make or take apart compiled code go too.

namespace {

using Engine::Lua::LuaException;
using Engine::Lua::LuaState;
using Engine::Lua::Value;

using LuaTesting::ErrorOf;
using LuaTesting::Text;

// The writer for lua_dump, which hands over the chunk in pieces, so each is appended. Returning 0
// tells it to go on; any other value would stop the dump.
int AppendDump(lua_State*, const void* p, std::size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
}

// Real compiled code, as the host's own Lua would produce it, in the global `compiled`.
void PutCompiledChunk(LuaState& s) {
    // Works on the raw state, so it does not depend on the script functions that closing the
    // libraries removes.
    lua_State* L = s.L();
    const char* source = "local t = { 1, 2, 3 } return t[3]";
    ASSERT_EQ(luaL_loadbuffer(L, source, std::char_traits<char>::length(source), "=dumped"), 0);
    std::string bytes;
    ASSERT_EQ(lua_dump(L, AppendDump, &bytes), 0);
    // lua_dump leaves the function on the stack, so it is popped here to keep the stack balanced.
    lua_pop(L, 1);
    ASSERT_FALSE(bytes.empty());
    // Compiled Lua code begins with the escape character; without it the chunk would pass for
    // source and the tests would prove nothing.
    ASSERT_EQ(bytes[0], '\033');
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, "compiled");
}

TEST(ClosedLibraries, CompiledChunksAreRefusedByEveryLoadingFunction) {
    LuaState s;
    s.CloseUnsafeLibraries();
    PutCompiledChunk(s);
    // Returns a reader that hands out the chunk size bytes at a time. Past the end, sub gives an
    // empty string, which tells load that the input is over.
    s.DoString(R"(
        function pieces(size)
            local at = 1
            return function()
                local piece = compiled:sub(at, at + size - 1)
                at = at + size
                return piece
            end
        end
    )");
    struct Case {
        const char* call;
        const char* name;
    };
    // The name expected in the message is the chunk name without its = or @ mark, or the
    // function's own name if none was given. Mode 'bt' asks for compiled code outright and is
    // refused too. With pieces of one byte, the first piece is the escape character alone.
    const Case cases[] = {
        {"load(compiled)", "load"},
        {"load(compiled, '=mine', 'bt')", "mine"},
        {"loadstring(compiled)", "loadstring"},
        {"loadstring(compiled, '@game/x.lua')", "game/x.lua"},
        {"load(pieces(1))", "load"},
        {"load(pieces(7), '=reader')", "reader"},
#if defined(LUAJIT_VERSION)
        // LuaJIT's loadstring takes a reader too (the reference Lua's takes a string only).
        {"loadstring(pieces(1000))", "loadstring"},
#endif
    };
    for (const auto& c : cases) {
        auto r = s.DoString(std::string("return ") + c.call);
        EXPECT_EQ(Text(r, 0), "nil") << c.call;
        EXPECT_EQ(Text(r, 1), std::string(c.name) + ": precompiled chunks are not accepted, only Lua source")
            << c.call;
    }
    // Source goes through as before, with the loader's own errors.
    EXPECT_EQ(Text(s.DoString("return loadstring('return 40 + 2')()")), "42");
    // The reader yields three pieces and then nil, which ends the input; joined, they read: return
    // "two pieces".
    EXPECT_EQ(Text(s.DoString("local n = 0 return load(function() n = n + 1 "
                              "return ({'return ', '\"two ', 'pieces\"'})[n] end)()")),
              "two pieces");
    EXPECT_NE(Text(s.DoString("return select(2, loadstring('return (', '=broken'))")).find("broken:1:"),
              std::string::npos);
}

TEST(ClosedLibraries, NoFunctionOnTheLoadersStackLoadsCompiledCode) {
    LuaState s;
    s.CloseUnsafeLibraries();
    PutCompiledChunk(s);
    // A reader that collects the native functions below it, then hands each the compiled chunk.
    auto r = s.DoString(R"(
        local found = {}
        load(function()
            for level = 1, 30 do
                local info = debug.getinfo(level, "fS")
                if not info then break end
                if info.what == "C" then found[#found + 1] = info.func end
            end
        end)
        local accepted = 0
        for _, f in ipairs(found) do
            local ok, fn = pcall(f, compiled)
            if ok and type(fn) == "function" then accepted = accepted + 1 end
        end
        return accepted, #found
    )");
    EXPECT_EQ(Text(r, 0), "0");
    // Guards against an empty pass: with no function found, the count of accepted chunks would be
    // 0 as well.
    EXPECT_NE(Text(r, 1), "0");
}

TEST(ClosedLibraries, RequireRefusesACompiledModule) {
    LuaState s;
    std::string compiled;
    // Holds compiled by reference, because the bytes are filled in only after Start. The reader
    // has to be set before Start, since it also serves the bootstrap source.
    s.SetReader([&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name == LuaState::kBootstrapName) {
            auto boot = LuaState::BootstrapSource();
            return std::vector<std::uint8_t>(boot.begin(), boot.end());
        }
        // The dots of the required name arrive as slashes, so 'Game.Patched' is asked for under
        // this name.
        if (name == "Game/Patched") return std::vector<std::uint8_t>(compiled.begin(), compiled.end());
        return std::nullopt;
    });
    s.CloseUnsafeLibraries();
    s.Start();
    PutCompiledChunk(s);
    compiled = Text(s.DoString("return compiled"));
    EXPECT_NE(ErrorOf(s, "require('Game.Patched')").find("precompiled chunks are not accepted"),
              std::string::npos);
}

TEST(ClosedLibraries, NothingTakesCompiledCodeApartOrPatchesIt) {
    LuaState s;
    s.CloseUnsafeLibraries();
    // Collects the name of each thing that should be gone but is not, so a failure shows which one
    // remained. The jit part is skipped on an interpreter without that table.
    auto r = s.DoString(R"(
        local seen = {}
        local function note(name, v) if v ~= nil then seen[#seen + 1] = name end end
        note("string.dump", string.dump)
        note("newproxy", newproxy)
        if jit then
            note("jit.attach", jit.attach)
            note("jit.util", jit.util)
            for _, m in ipairs({ "jit.util", "jit.profile" }) do
                note("loaded " .. m, package.loaded[m])
                note("preload " .. m, package.preload[m])
                if pcall(require, m) then seen[#seen + 1] = "require " .. m end
            end
        end
        local left = {}
        for name in pairs(debug) do left[#left + 1] = name end
        table.sort(left)
        return table.concat(seen, " "), table.concat(left, " "), rawequal(package.loaded.debug, debug)
    )");
    EXPECT_EQ(Text(r, 0), "");
    // The names are sorted in the script because pairs has no fixed order.
    EXPECT_EQ(Text(r, 1), "getinfo traceback");
    // The loaded table must be the same reduced one, or require('debug') would bring back the full
    // library.
    EXPECT_EQ(Text(r, 2), "true");
    // What stays works: tracebacks, call information, the JIT's switches.
    EXPECT_NE(Text(s.DoString("return debug.traceback('x')")).find("stack traceback"), std::string::npos);
    EXPECT_EQ(Text(s.DoString("return debug.getinfo(1, 'S').what")), "main");
}

}  // namespace
