// The Lua network bridge's rules, asked directly the way the envelope asks them.
#include "net/bridge/NetworkManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Services.h"
#include "engine/lua/LuaState.h"
#include "luahost/LuaManager.h"
#include "net/NetError.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpStream.h"
#include "support/PlayerFixture.h"

namespace {

using Hollin::LuaManager;
using Hollin::NetworkManager;
using Testing::LogCapture;

// How a hook answers, or that there is none.
enum class Hook { Absent, Nothing, True, False };

// SCOPED_TRACE prints this text, so a failing table row says which hook it ran with. The return
// after the switch covers a value outside the four enumerators.
const char* HookName(Hook h) {
    switch (h) {
        case Hook::Absent:
            return "no hook";
        case Hook::Nothing:
            return "hook answers nothing";
        case Hook::True:
            return "hook answers true";
        case Hook::False:
            return "hook answers false";
    }
    return "";
}

// The tests share a C++ `state` and two Lua globals: `calls` counts every hook call of the test,
// and `seen` holds the arguments of the latest one. Most tests register tag 7 without removing it
// first, so they depend on starting with no registrations.
class NetworkManagerRules : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Services::ResetForTests();
        LuaManager::SetBindStep(nullptr);
        state = LuaManager::GetInstance()->GetState();
        // Each hook notes what it was given, then answers as it was made to.
        state->DoString(R"(
            calls = 0
            function make(answer)
                return function(...)
                    local bytes, length, name = ...
                    calls = calls + 1
                    seen = { bytes = bytes, length = length, name = name, count = select('#', ...) }
                    if answer == 'nothing' then return end
                    return answer
                end
            end
        )");
        // The count is passed by hand because the bytes contain zeros: strlen would stop after the
        // first byte, and sizeof would include the terminator and give 9.
        message.Write(reinterpret_cast<const uint8_t*>("\x02\x00\x04\x00\x0c\x00\x00\x00"), 8);
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        PlayerTest::TearDown();
    }

    // The answer is Lua source, not a value: it is pasted into the call, so a string needs its own
    // quotes. "'nothing'" becomes make('nothing'), whose hook returns no values, while "nil" gives
    // a hook that returns one nil. The bridge treats these two differently.
    Engine::Lua::LuaFunction Make(const std::string& answer) {
        auto r = state->DoString("return make(" + answer + ")");
        return std::get<Engine::Lua::LuaFunction>(r.at(0));
    }
    // An empty LuaFunction stands for no hook. Passing it to a setter also displaces the hook left
    // by the previous row.
    Engine::Lua::LuaFunction HookFor(Hook h) {
        switch (h) {
            case Hook::Absent:
                return {};
            case Hook::Nothing:
                return Make("'nothing'");
            case Hook::True:
                return Make("true");
            case Hook::False:
                return Make("false");
        }
        return {};
    }
    // The counter is not reset within a test, so the table tests compare it before and after each
    // call. Lua numbers arrive here as double, hence the cast.
    int Calls() { return static_cast<int>(std::get<double>(state->DoString("return calls").at(0))); }
    // Fails in Lua if no hook has run yet, since `seen` is then nil. After a row without a call it
    // would still show the previous call, so ask only when a hook ran. tostring turns a missing
    // field into "nil".
    std::string Seen(const std::string& field) {
        auto r = state->DoString("return tostring(seen." + field + ")");
        return std::get<std::string>(r.at(0));
    }

    Engine::Lua::LuaState* state = nullptr;
    SpStream message{64};
    // The tag, 7, is what the response registrations are looked up by. The name given to the hook
    // comes from the session record instead, so it is nil for an unrecorded session even with this
    // protocol.
    SpProtocol proto7{"proto7", 7};
};

// One row of the flag table: the registration (none, or the flag), the hook, and what must happen.
struct FlagCase {
    // Empty means the tag is not registered at all, which is a separate row from being registered
    // with 0.
    std::optional<int> flag;
    Hook hook;
    bool hookCalled;
    // The expected return of the bridge call: true leaves the message to the native side, false
    // means the scripts took it.
    bool native;
};

// The same table holds for server requests (by type) and for responses whose protocol is known (by
// the protocol's tag).
const std::vector<FlagCase>& FlagTable() {
    // Built once and shared by both table tests: four hooks times six registrations, 24 rows.
    // Unregistered, 0 and -1 never ask the hook and stay native.
    static const std::vector<FlagCase> table = [] {
        std::vector<FlagCase> t;
        for (Hook h : {Hook::Absent, Hook::Nothing, Hook::True, Hook::False}) {
            const bool called = h != Hook::Absent;
            for (std::optional<int> flag :
                 {std::optional<int>(), std::optional<int>(0), std::optional<int>(-1)})
                t.push_back({flag, h, false, true});
            // With flag 1 the message is native by default: an absent hook or one answering
            // nothing gives true, and only an answer of false takes it away.
            t.push_back({1, h, called, h != Hook::False});
            // With flag 2 the default is reversed: an absent hook or one answering nothing gives
            // false, and only an answer of true hands the message back. Flag 5 has the same
            // results, so the rule is not tied to the value 2.
            t.push_back({2, h, called, h == Hook::True});
            t.push_back({5, h, called, h == Hook::True});
        }
        return t;
    }();
    return table;
}

std::string Describe(const FlagCase& c) {
    // The parentheses matter: + binds tighter than ?:, so without them the hook's name would be
    // added only to the "not registered" text. A row reads like "flag 2, hook answers true".
    return (c.flag ? "flag " + std::to_string(*c.flag) : std::string("not registered")) + ", " +
           HookName(c.hook);
}

TEST_F(NetworkManagerRules, RequestsFollowTheFlagTable) {
    for (const FlagCase& c : FlagTable()) {
        SCOPED_TRACE(Describe(c));
        // A repeated registration keeps the first flag, so without this removal the 0 of the
        // second row would stay in force for all later rows.
        NetworkManager::RemoveLuaProcessS2C(7);
        if (c.flag) NetworkManager::AddLuaProcessS2C(7, *c.flag);
        NetworkManager::SetOnRequestDataFun(HookFor(c.hook));
        const int before = Calls();
        EXPECT_EQ(NetworkManager::OnRequestData(message, 7), c.native);
        EXPECT_EQ(Calls() - before, c.hookCalled ? 1 : 0);
    }
}

TEST_F(NetworkManagerRules, ResponsesOfAKnownProtocolFollowTheFlagTable) {
    for (const FlagCase& c : FlagTable()) {
        SCOPED_TRACE(Describe(c));
        NetworkManager::RemoveLuaProcessC2S(7);
        if (c.flag) NetworkManager::AddLuaProcessC2S(7, *c.flag);
        NetworkManager::SetOnResponseDataFun(HookFor(c.hook));
        // Recorded anew for each row, because the response call forgets the name even when no hook
        // is asked. That forgetting is also what lets the next row record session 3 again without
        // a NetError.
        NetworkManager::OnSendData(3, "proto7");
        const int before = Calls();
        EXPECT_EQ(NetworkManager::OnResponseData(message, &proto7, 3), c.native);
        EXPECT_EQ(Calls() - before, c.hookCalled ? 1 : 0);
        if (c.hookCalled) {
            EXPECT_EQ(Seen("name"), "proto7");
        }
        EXPECT_EQ(NetworkManager::GetProtoBySession(3), std::nullopt);
    }
}

// With a null protocol there is no tag to look up, so no flag applies. The outcome matches flag 2
// except for an absent hook: here the message stays native, where flag 2 would withhold it.
TEST_F(NetworkManagerRules, AResponseWithoutAProtocolIsTheHooksUnlessItAnswersTrue) {
    struct Case {
        Hook hook;
        bool native;
    };
    const Case cases[] = {
        {Hook::Absent, true},
        {Hook::Nothing, false},
        {Hook::True, true},
        {Hook::False, false},
    };
    // The registrations are for protocols the envelope knows; they change nothing here.
    NetworkManager::AddLuaProcessC2S(9, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(HookName(c.hook));
        NetworkManager::SetOnResponseDataFun(HookFor(c.hook));
        NetworkManager::OnSendData(4, "lua_only");
        const int before = Calls();
        EXPECT_EQ(NetworkManager::OnResponseData(message, nullptr, 4), c.native);
        EXPECT_EQ(Calls() - before, c.hook == Hook::Absent ? 0 : 1);
        if (c.hook != Hook::Absent) {
            EXPECT_EQ(Seen("name"), "lua_only");
        }
        EXPECT_EQ(NetworkManager::GetProtoBySession(4), std::nullopt);
    }
}

TEST_F(NetworkManagerRules, HooksSeeTheMessageBytesAndTheirCount) {
    // A stream whose content does not start at the buffer's start: only the content is the message.
    SpStream window(std::vector<uint8_t>{0xEE, 0xEE, 'h', '\0', 'i', 0xEE}, 2, 3, 3);
    NetworkManager::AddLuaProcessS2C(7, 2);
    NetworkManager::SetOnRequestDataFun(Make("'nothing'"));
    NetworkManager::OnRequestData(window, 7);
    // The explicit length keeps the bytes after the zero; built from the bare literal, the
    // expected string would be just "h". None of the surrounding 0xEE bytes may appear.
    EXPECT_EQ(Seen("bytes"), std::string("h\0i", 3));
    EXPECT_EQ(Seen("length"), "3");
    EXPECT_EQ(Seen("count"), "2");  // a request's hook is given no name

    NetworkManager::AddLuaProcessC2S(7, 2);
    NetworkManager::SetOnResponseDataFun(Make("'nothing'"));
    NetworkManager::OnResponseData(window, &proto7, 8);
    EXPECT_EQ(Seen("bytes"), std::string("h\0i", 3));
    // Session 8 was never recorded, yet the hook still gets three arguments: the missing name is
    // passed as an explicit nil, which select('#') counts.
    EXPECT_EQ(Seen("count"), "3");
    EXPECT_EQ(Seen("name"), "nil");
}

TEST_F(NetworkManagerRules, AMissingSessionNameIsLoggedAndTheHookStillRuns) {
    NetworkManager::SetOnResponseDataFun(Make("'nothing'"));
    NetworkManager::AddLuaProcessC2S(7, 1);
    {
        LogCapture log;
        EXPECT_FALSE(NetworkManager::OnResponseData(message, nullptr, 12));
        EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                                 "NetworkManager OnResponseData protocol is nil session not exist 12"));
        EXPECT_EQ(Seen("name"), "nil");
    }
    {
        LogCapture log;
        // The same silent hook now leaves the message native, because the known protocol's flag 1
        // decides. The null protocol above gave false.
        EXPECT_TRUE(NetworkManager::OnResponseData(message, &proto7, 13));
        EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                                 "NetworkManager OnResponseData session not exist 13 tag = 7"));
        EXPECT_EQ(Seen("name"), "nil");
    }
    // A known protocol whose tag the scripts did not register never asks for the name.
    NetworkManager::RemoveLuaProcessC2S(7);
    LogCapture log;
    EXPECT_TRUE(NetworkManager::OnResponseData(message, &proto7, 14));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(NetworkManagerRules, SessionNamesAreRecordedOnceAndLeaveWithTheirResponse) {
    NetworkManager::OnSendData(5, "sayhello");
    NetworkManager::OnSendData(6, "other");
    EXPECT_EQ(NetworkManager::GetProtoBySession(5), "sayhello");
    // A second name for a recorded session is refused, and the first stays.
    EXPECT_THROW(NetworkManager::OnSendData(5, "again"), NetError);
    EXPECT_EQ(NetworkManager::GetProtoBySession(5), "sayhello");

    // Consulting a response removes its name, whether or not the scripts took the message.
    EXPECT_TRUE(NetworkManager::OnResponseData(message, &proto7, 5));
    EXPECT_EQ(NetworkManager::GetProtoBySession(5), std::nullopt);
    EXPECT_EQ(NetworkManager::GetProtoBySession(6), "other");
    // Once its response has removed the name, a session number can be recorded again without the
    // throw seen above.
    NetworkManager::OnSendData(5, "reused");
    EXPECT_EQ(NetworkManager::GetProtoBySession(5), "reused");

    NetworkManager::ClearSessions();
    EXPECT_EQ(NetworkManager::GetProtoBySession(6), std::nullopt);
}

TEST_F(NetworkManagerRules, ARepeatedRegistrationIsLoggedAndKeepsTheFirstFlag) {
    NetworkManager::AddLuaProcessS2C(7, 2);
    LogCapture log;
    NetworkManager::AddLuaProcessS2C(7, 0);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "NetworkManager AddLuaProcess repeate tag 7"));
    EXPECT_FALSE(NetworkManager::OnRequestData(message, 7));  // flag 2, no hook: not native

    // The two directions are separate tables.
    NetworkManager::AddLuaProcessC2S(7, 1);
    EXPECT_EQ(log.entries().size(), 1u);

    // One removal is enough although Add was called twice. Had flag 2 remained, the request
    // without a hook would still be refused.
    NetworkManager::RemoveLuaProcessS2C(7);
    EXPECT_TRUE(NetworkManager::OnRequestData(message, 7));
    NetworkManager::RemoveLuaProcessS2C(7);  // nothing to remove: no complaint
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(NetworkManagerRules, AHookAnsweringSomethingElseThanABooleanThrowsAndStillForgetsTheSession) {
    struct Case {
        const char* answer;
        const char* kind;
    };
    // An explicit nil counts as a wrong answer, unlike a hook that returns no values at all, which
    // falls back to the flag's default.
    const Case cases[] = {{"1", "number"}, {"nil", "nil"}, {"'yes'", "string"}, {"{}", "table"}};
    NetworkManager::AddLuaProcessS2C(7, 1);
    NetworkManager::AddLuaProcessC2S(7, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        NetworkManager::SetOnRequestDataFun(Make(c.answer));
        try {
            NetworkManager::OnRequestData(message, 7);
            ADD_FAILURE() << "no error";
        } catch (const Engine::Lua::LuaException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Network.OnRequestDataFun answered a ") + c.kind +
                                                 " where a boolean was expected");
        }
        NetworkManager::SetOnResponseDataFun(Make(c.answer));
        NetworkManager::OnSendData(2, "proto7");
        // The name must go even when the hook's answer throws; otherwise the next row's OnSendData
        // for session 2 would fail with NetError.
        EXPECT_THROW(NetworkManager::OnResponseData(message, &proto7, 2), Engine::Lua::LuaException);
        EXPECT_EQ(NetworkManager::GetProtoBySession(2), std::nullopt);
    }
}

TEST_F(NetworkManagerRules, AnErrorInAHookReachesTheEnvelope) {
    state->DoString("function broken() error('no decoder for this') end");
    NetworkManager::AddLuaProcessS2C(7, 1);
    NetworkManager::SetOnRequestDataFun(*state->GetFunction("broken"));
    try {
        NetworkManager::OnRequestData(message, 7);
        ADD_FAILURE() << "no error";
    } catch (const Engine::Lua::LuaException& e) {
        // Searched for rather than compared whole, because Lua's error() puts the chunk and line
        // before a string message.
        EXPECT_NE(std::string(e.what()).find("no decoder for this"), std::string::npos);
    }
}

TEST_F(NetworkManagerRules, StateChangesAndCallsReachTheNetworkTable) {
    state->DoString(R"(
        Network = { seen = {} }
        function Network.OnNetStateChanged(state, param)
            Network.seen[#Network.seen + 1] = type(state) .. ' ' .. state .. ' ' .. tostring(param)
        end
        function Network.Sum(a, b) return a + b, 'done' end
    )");
    NetworkManager* bridge = NetworkManager::GetInstance();
    // The state reaches Lua as a number, which the script's type(state) checks, and an empty
    // parameter arrives as nil.
    bridge->OnNetStateChanged(NetState::ConnectSuccess, std::nullopt);
    bridge->OnNetStateChanged(NetState::Error, std::string("NetSocket.recvCallback, exp: reset"));
    auto seen = state->DoString("return table.concat(Network.seen, '|')");
    EXPECT_EQ(std::get<std::string>(seen.at(0)), "number 1 nil|number 7 NetSocket.recvCallback, exp: reset");

    auto r = bridge->CallMethod("Sum", 2, 3);
    // CallMethod gives back all of the function's results, here two. An empty optional means the
    // function was not found, so this is asserted before the results are read.
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(std::get<double>((*r)[0]), 5);
    EXPECT_EQ(std::get<std::string>((*r)[1]), "done");

    LogCapture log;
    EXPECT_EQ(bridge->CallMethod("Missing"), std::nullopt);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Lua function Network.Missing not exists"));
}

TEST_F(NetworkManagerRules, OnInitRunsTheScriptsInitThenTakesTheHooksOnce) {
    state->DoString(R"(
        order = {}
        Network = {}
        function Network.OnInit()
            order[#order + 1] = 'init'
            -- The hooks may be made by the init itself.
            Network.OnResponseDataFun = function() order[#order + 1] = 'first hook' return true end
        end
    )");
    // The script's init must run before the hook fields are read, since this hook exists only
    // afterwards. The function found then is kept, so reassigning the field below changes nothing.
    NetworkManager::GetInstance()->OnInit();
    state->DoString(
        "Network.OnResponseDataFun = function() order[#order + 1] = 'later hook' return true end");
    NetworkManager::AddLuaProcessC2S(7, 1);
    NetworkManager::OnResponseData(message, &proto7, 1);
    // No request hook: a registered request goes native without asking Lua.
    NetworkManager::AddLuaProcessS2C(7, 1);
    EXPECT_TRUE(NetworkManager::OnRequestData(message, 7));
    EXPECT_EQ(std::get<std::string>(state->DoString("return table.concat(order, ',')").at(0)),
              "init,first hook");
}

TEST_F(NetworkManagerRules, UnloadAndDestroyLetGoOfTheHooks) {
    // Flag 2 makes the loss visible: the hook answers true, so a false result shows it is gone. It
    // also shows that the registration outlives Unload and OnDestroy, as an unregistered tag would
    // give true.
    NetworkManager::AddLuaProcessS2C(7, 2);
    NetworkManager* bridge = NetworkManager::GetInstance();
    NetworkManager::SetOnRequestDataFun(Make("true"));
    bridge->Unload();
    bridge->Unload();  // twice: nothing left to release
    EXPECT_FALSE(NetworkManager::OnRequestData(message, 7));
    EXPECT_EQ(Calls(), 0);

    NetworkManager::SetOnRequestDataFun(Make("true"));
    LogCapture log;
    bridge->OnDestroy();
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "~NetworkManager was destroy"));
    EXPECT_FALSE(NetworkManager::OnRequestData(message, 7));
}

TEST_F(NetworkManagerRules, HooksOfAClosedStateCountAsAbsent) {
    // Flag 1 tells the two situations apart: the live hook's false takes the message, while an
    // absent hook leaves it native. With flag 2 both would give false.
    NetworkManager::AddLuaProcessS2C(7, 1);
    NetworkManager::SetOnRequestDataFun(Make("false"));
    EXPECT_FALSE(NetworkManager::OnRequestData(message, 7));
    LuaManager::GetInstance()->Close();
    EXPECT_TRUE(NetworkManager::OnRequestData(message, 7));
    // Without a state the calls into the scripts do nothing.
    EXPECT_EQ(NetworkManager::GetInstance()->CallMethod("OnInit"), std::nullopt);
}

}  // namespace
