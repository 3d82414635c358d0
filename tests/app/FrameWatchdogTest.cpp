// The player's watchdog with the Lua interrupter the programs give it: scripts stuck in a loop, the
// compiled kind included, are stopped where they are.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/AppFacade.h"
#include "engine/core/Errors.h"
#include "engine/core/Player.h"
#include "engine/core/Settings.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaInterrupt.h"
#include "engine/lua/LuaState.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Lua::LuaInterrupt;

class FrameWatchdog : public Testing::PlayerTest {
protected:
    void TearDown() override {
        player->StopWatching();
        LuaInterrupt::instance().Detach();
        Testing::PlayerTest::TearDown();
    }

    // Runs the code with a deadline 50 ms away; answers the error it stopped with ("" if none).
    std::string RunPastADeadline(const std::string& code) {
        player->SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), "too long");
        std::string error;
        try {
            lua.DoString(code, "=loop");
        } catch (const Engine::Lua::LuaException& e) {
            error = e.what();
        }
        player->ClearDeadline();
        return error;
    }

    Engine::Lua::LuaState lua;
};

TEST_F(FrameWatchdog, ALoopPastItsDeadlineStopsWithAnErrorWhereItRuns) {
    LuaInterrupt::instance().Attach(lua);
    Hollin::AppFacade::WatchFrames(*player, false);
    struct Case {
        const char* name;
        const char* code;
        int line;       // where it is stopped
        bool compiled;  // runs inside a trace when it is stopped
    };
    const Case cases[] = {
        {"a numeric for", "local x = 0\nfor i = 1, math.huge do x = x + i end", 2, true},
        {"an empty while", "while true do end", 1, true},
#ifdef LUAJIT_VERSION
        {"an interpreted loop", "jit.off()\nlocal n = 0\nwhile true do n = n + 1 end", 3, false},
#endif
    };
    for (const Case& c : cases) {
        const std::string where = "loop:" + std::to_string(c.line);
        EXPECT_EQ(RunPastADeadline(c.code), where + ": interrupted: too long") << c.name;
        EXPECT_EQ(LuaInterrupt::instance().Position(), where) << c.name;
#ifdef LUAJIT_VERSION
        // The runtime's own sample of where the code ran: 'N' is inside a compiled trace, where the
        // count hook alone never fires.
        EXPECT_EQ(LuaInterrupt::instance().LastSeenState() == 'N', c.compiled) << c.name;
#endif
    }
#ifdef LUAJIT_VERSION
    lua.DoString("jit.on()");
#endif
}

TEST_F(FrameWatchdog, ARequestWithdrawnBeforeItIsTakenUpLeavesTheNextScriptAlone) {
    LuaInterrupt::instance().Attach(lua);
    LuaInterrupt::instance().Interrupt("stale");
    LuaInterrupt::instance().Withdraw();
    EXPECT_NO_THROW(lua.DoString("local n = 0 for i = 1, 1000 do n = n + i end"));
    // Detached, a request reaches nothing.
    LuaInterrupt::instance().Detach();
    LuaInterrupt::instance().Interrupt("too late");
    EXPECT_NO_THROW(lua.DoString("local n = 0 for i = 1, 1000 do n = n + i end"));
}

TEST_F(FrameWatchdog, AStateClosedWithoutDetachLeavesNothingBehind) {
    {
        Engine::Lua::LuaState other;
        LuaInterrupt::instance().Attach(other);
        EXPECT_TRUE(LuaInterrupt::instance().attached());
    }
    EXPECT_FALSE(LuaInterrupt::instance().attached());
    LuaInterrupt::instance().Interrupt("nobody");  // reaches no closed state
    LuaInterrupt::instance().Attach(lua);
    EXPECT_NO_THROW(lua.DoString("local n = 0 for i = 1, 1000 do n = n + i end"));
}

TEST_F(FrameWatchdog, GracePeriodsMustBeSecondsAboveZero) {
    for (const char* setting : {"FrameInterruptSeconds", "FrameExitSeconds"}) {
        for (const char* value : {"0", "-1", "1e9"}) {
            Engine::Settings::instance().Override(setting, value);
            EXPECT_THROW(Hollin::AppFacade::WatchFrames(*player, false), Engine::StartupError) << setting;
            Engine::Settings::instance().Override(setting, "3");
        }
    }
    EXPECT_FALSE(player->watching());
}

}  // namespace
