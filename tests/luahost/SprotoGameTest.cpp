/*
 * Tests the Lua module sproto.game, which sends requests and routes answers back to the functions
 * that asked. Most tests run it in a bare Lua state against a table that plays the network bridge
 * and records each call. Requests are decoded and answered by the native SpRpc codec, or the
 * answers are built in Lua from the same schema. The last test loads the module in the full host,
 * where scripts may have changed the global functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/lua/LuaException.h"
#include "luahost/SprotoGameModule.h"
#include "net/c2s.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpRpc.h"
#include "sproto/lua/SprotoCore_lua.h"
#include "support/HostFixture.h"
#include "support/RawLuaTest.h"

namespace {

// The module in a bare state, with a stand-in for the network bridge that records what it is asked.
class SprotoGame : public Testing::RawLuaTest {
protected:
    void SetUp() override {
        Engine::Debug::SetConsoleOutput(false);
        RawLuaTest::SetUp();
        Open("game", luaopen_sproto_game, "sproto.game");
        Open("core", luaopen_sproto_core, "sproto.core");
        // Sessions count up from 1 in each test, so the first request has session 1, the second 2.
        // The tables sent, listened and answers are globals, because each Run is a chunk of its
        // own and locals would not survive into the next.
        Run(R"(
            sent, listened, answers = {}, {}, {}
            Hollin = { NetworkManager = {
                session = 0,
                GetNextSession = function()
                    Hollin.NetworkManager.session = Hollin.NetworkManager.session + 1
                    return Hollin.NetworkManager.session
                end,
                SendData = function(name, session, tag, bytes)
                    sent[#sent + 1] = { name = name, session = session, tag = tag, bytes = bytes }
                end,
                AddLuaProcessC2S = function(tag, flag) listened[#listened + 1] = { tag, flag } end,
            } }
            proto = game.load(game.devserver)
        )");
    }

    // Takes the length from the stream, since encoded messages may contain zero bytes that would
    // end a C string early.
    static std::string Str(const SpStream& s) {
        return std::string(reinterpret_cast<const char*>(s.Data()), static_cast<std::size_t>(s.Length()));
    }
};

TEST_F(SprotoGame, ARequestGoesToTheDevelopmentServerAndItsAnswerComesBackToItsSender) {
    // The schema text offered to scripts must equal the one compiled into the native side, or the
    // two would disagree on tags and fields.
    Run("devserver = game.devserver");
    EXPECT_EQ(GetString("devserver"), c2s::sproto);

    // listen is called without a flag, and the bridge must then receive 2. send returns the
    // session and the number of bytes handed to the bridge; the answer function is kept under that
    // session until an answer arrives.
    Run(R"(
        assert(proto:listen("sayhello") == 1)
        assert(listened[1][1] == 1 and listened[1][2] == 2)
        first, size = proto:send("sayhello", { what = "ping" }, function(answer, session, name, length)
            answers[#answers + 1] = { answer = answer, session = session, name = name, length = length }
        end)
        assert(first == 1 and size == #sent[1].bytes)
        assert(sent[1].name == "sayhello" and sent[1].session == 1 and sent[1].tag == 1)
        request = sent[1].bytes
    )");

    // The server's side of the round, on the shell's own codec and the shell's own schema text.
    auto server = SpRpc::Create(c2s::sproto, "package");
    ASSERT_TRUE(server);
    const std::string request = GetString("request");
    SpStream in(std::vector<uint8_t>(request.begin(), request.end()), 0, static_cast<int>(request.size()),
                static_cast<int>(request.size()));
    // Dispatch reads the package header and the body behind it, so the protocol, the session and
    // the argument all come from the bytes the Lua side produced.
    auto got = server->Dispatch(&in);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Op, SpRpcOp::Request);
    ASSERT_TRUE(got->Protocol);
    EXPECT_EQ(got->Protocol->Name, "sayhello");
    EXPECT_EQ(got->Session, 1);
    ASSERT_TRUE(got->Arg);
    EXPECT_EQ(*SpObject::AsString(got->Arg.get(), "what"), "ping");
    SpObject pong(ArgType::Table, {"error_code", 0, "msg", "pong"});
    // The session 1 given here ties the reply to the request sent above. Both replies travel to
    // Lua as packed bytes, which the script unpacks before it hands them to receive.
    SetString("reply", Str(*server->Response(1, &pong)));
    // An answer to a request the native side sent (its own session) is the native side's.
    SpObject other(ArgType::Table, {"session", 77});
    SpStream header(64);
    ASSERT_TRUE(server->hostTypeManager()->Codec().Encode("package", &other, &header));
    // Encoding moves the stream's position forward, so it is set back for Pack to start at the
    // first byte.
    header.Position(0);
    SetString("foreign", Str(*SpPacker::Pack(&header)));

    // The result of receive tells who owns a message: false means it was taken here, true that it
    // should go on to the native side. Session 77 was never handed out by this proto, so it gives
    // true. Session 1 gives false once, and since the answer uses up its entry, the same bytes
    // give true afterwards.
    Run(R"(
        local bytes = core.unpack(reply)
        assert(proto:receive(core.unpack(foreign)) == true, "another session's answer was taken")
        assert(#answers == 0)
        assert(proto:receive(bytes) == false, "the answer to our request was not taken")
        assert(#answers == 1, #answers)
        local a = answers[1]
        assert(a.session == 1 and a.name == "sayhello" and a.length == #bytes, tostring(a.name))
        assert(a.answer.error_code == 0 and a.answer.msg == "pong")
        -- Answered once: the same bytes again belong to nobody here.
        assert(proto:receive(bytes) == true)
        assert(#answers == 1)
    )");
}

TEST_F(SprotoGame, AnswersFindTheirOwnSenderInAnyOrder) {
    // The requests get sessions 1, 2 and 3, and the answers arrive as 2, 3, 1, so got must read
    // "b:B a:A" in order of arrival. The helper builds an answer from a header holding just a
    // session, followed by the response body. The other proto has the same schema but its own
    // record of open sessions, so it passes on the answer to d.
    Run(R"(
        local got = {}
        local function note(tag) return function(answer) got[#got + 1] = tag .. ":" .. answer.msg end end
        local a = proto:send("sayhello", { what = "a" }, note("a"))
        local b = proto:send("sayhello", { what = "b" }, note("b"))
        -- Without onAnswer the answer is still this proto's (taken, and dropped).
        local c = proto:send("sayhello")
        local function answer(session, msg)
            return core.pack(proto.schema:encode("package", { session = session }) ..
                             proto.schema:encode("sayhello.response", { error_code = 0, msg = msg }))
        end
        assert(proto:receive(core.unpack(answer(b, "B"))) == false)
        assert(proto:receive(core.unpack(answer(c, "C"))) == false)
        assert(proto:receive(core.unpack(answer(a, "A"))) == false)
        assert(table.concat(got, " ") == "b:B a:A", table.concat(got, " "))
        -- A second proto over the same text does not take the first one's answers.
        local other = game.load(game.devserver)
        local d = proto:send("sayhello", { what = "d" }, note("d"))
        assert(other:receive(core.unpack(answer(d, "D"))) == true)
    )");
}

TEST_F(SprotoGame, BadArgumentsAreErrorsNamingTheFunctionAtTheScriptsCall) {
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message
    };
    // Backslashes are doubled so that Lua, not C++, resolves the escapes: the schema text gets
    // real line breaks, and \255 becomes one byte. Calls with a dot where a colon belongs lack the
    // proto as first argument and must be told so. The cases share one state and run in order, so
    // whatever one of them changes in the bridge stays changed for those after it.
    const Case cases[] = {
        {"game.load(42)", "sproto.game.load: the schema text must be a string, not number"},
        {"game.load()", "sproto.game.load: the schema text must be a string, not nil"},
        {"game.load('.package {\\n session zero : integer\\n}\\n')",
         "sproto.game.load: the schema does not parse: schema line 2: tag \"zero\""},
        {"game.load(game.devserver, 'header')",
         "sproto.game.load: the package type \"header\": sproto.core: the host schema has no record type "
         "header"},
        {"game.load(game.devserver, {})", "sproto.game.load: the package type must be a string, not table"},
        {"proto:tag('nope')", "proto:tag: the schema has no protocol named \"nope\""},
        {"proto:tag(1)", "proto:tag: the protocol name must be a string, not number"},
        {"proto.tag('sayhello')", "sproto.game: tag is a method of a loaded proto: call proto:tag(...)"},
        {"local t = {} ; proto.tag(t, 'sayhello')", "sproto.game: tag is a method of a loaded proto"},
        {"proto:listen('nope')", "proto:listen: the schema has no protocol named \"nope\""},
        {"proto:listen('sayhello', '2')", "proto:listen: the flag must be a number, not string"},
        {"proto:send('nope', {})", "proto:send: the schema has no protocol named \"nope\""},
        {"proto:send('sayhello', 'hi')", "proto:send: the request must be a table, not string"},
        {"proto:send('sayhello', {}, 5)", "proto:send: onAnswer must be a function, not number"},
        {"proto:send('sayhello', { what = 5 })", "proto:send: "},
        {"proto:receive(nil)", "proto:receive: the message must be a string, not nil"},
        {"proto:receive('\\255\\255\\255\\255')", "proto:receive: "},
        {"proto.receive('bytes')", "sproto.game: receive is a method of a loaded proto"},
        // Last: these take the stand-in bridge apart.
        {"Hollin.NetworkManager.GetNextSession = function() return 'x' end proto:send('sayhello')",
         "proto:send: the bridge gave no session (x)"},
        {"Hollin = nil proto:send('sayhello', {})",
         "proto:send: Hollin.NetworkManager is not there: this state has no network bridge"},
        {"Hollin = 5 proto:listen('sayhello')", "proto:listen: Hollin.NetworkManager is not there"},
    };
    for (const Case& c : cases) {
        const std::string error = Try(c.chunk);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << "\n  gave: " << error;
        // The position is the script's call, not a line inside the module.
        EXPECT_EQ(error.rfind("[string ", 0), 0u) << c.chunk << "\n  gave: " << error;
    }
    // Nothing was sent by the failed calls.
    Run("assert(#sent == 0, #sent)");
}

// The full host in place of the bare state, for what depends on the sandbox and on require.
class SprotoGameHost : public Testing::HostTest {};

TEST_F(SprotoGameHost, TheScriptsRequireItInTheSandboxAndItOutlivesTheirGlobals) {
    Ship({});
    LuaFileUtils::Instance().Init();
    Hollin::LuaManager::GetInstance()->InitStart([] {});
    Engine::Lua::LuaState* lua = Hollin::LuaManager::GetInstance()->GetState();
    // The assignment clears globals a Lua module commonly relies on. proto:tag must still work
    // afterwards, so the module has to hold its own references, taken when it was loaded.
    auto r = lua->DoString(R"(
        local game = require "sproto.game"
        proto = game.load(game.devserver)
        -- A script that takes the base functions away does not take them from the module.
        type, pcall, error, tostring, setmetatable, string.format = nil, nil, nil, nil, nil, nil
        return proto:tag("sayhello")
    )");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::get<double>(r[0]), 1);
    try {
        // The same state is used, so error, tostring and string.format are still nil here. This
        // exercises the failing path, which has to build and raise its message without them.
        lua->DoString("proto:tag('nope')");
        ADD_FAILURE() << "an unknown protocol was given a tag";
    } catch (const Engine::Lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("proto:tag: the schema has no protocol named \"nope\""),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
