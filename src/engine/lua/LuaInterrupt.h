#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "engine/lua/LuaApi.h"

namespace Engine::Lua {

class LuaState;

// Stops the Lua code that runs on the main thread, asked from another thread (a watchdog): the code
// raises the Lua error "<where>: interrupted: <reason>" at its next instruction, so the caller's error
// path reports it with its traceback and goes on.
//
// A count hook alone cannot reach a loop that LuaJIT compiled: a trace never looks at the hooks. With
// trace checks on, the runtime's sampling profiler runs in its line mode from Attach on, which makes
// every trace compiled from then on look at the profiler's tick; on the tick a trace returns to the
// interpreter, where the hook is waiting. That costs a test and a branch per source line in compiled
// code, and one sample per 100 ms of processor time. A script that starts or stops the profiler itself
// (jit.profile) ends these checks. The reference interpreter hooks each coroutine on its own: there
// the main thread and the coroutine named by SetRunning are interrupted.
class LuaInterrupt {
public:
    static LuaInterrupt& instance();

    // Main thread, before the scripts run: traces compiled before have no checks.
    void Attach(LuaState& state, bool traceChecks = true);
    // Main thread, before the state closes.
    void Detach();
    bool attached() const;
    // Whether compiled loops are reached too (LuaJIT with trace checks on).
    bool tracesChecked() const;

    // Any thread: asks the running code to stop; asking again renews the request. Nothing happens
    // when no state is attached.
    void Interrupt(const std::string& reason);
    // Main thread: withdraws a request the code has not taken up.
    void Withdraw();
    // Any thread: where the code was seen last since the request ("chunk:line"), "" when unknown.
    std::string Position() const;
    // Any thread: how the runtime was last seen since the request: 'N' running compiled code, 'I'
    // interpreting, 'C' in a native function, 'G' collecting garbage, 'J' compiling; 0 when not seen.
    char LastSeenState() const;

    // Main thread, reference interpreter only: the coroutine being resumed (null: none), which a
    // request reaches beside the main thread.
    void SetRunning(lua_State* thread);

    LuaInterrupt(const LuaInterrupt&) = delete;
    LuaInterrupt& operator=(const LuaInterrupt&) = delete;

private:
    LuaInterrupt() = default;
    static void Hook(lua_State* L, lua_Debug* ar);
    static int OnClose(lua_State* L);
    static void Sample(void* self, lua_State* L, int samples, int vmstate);
    void Seen(const std::string& where, char state);

    mutable std::mutex m_mutex;
    lua_State* m_L = nullptr;
    // Which attachment the state's closing sentinel belongs to: a state closed by whoever owns it,
    // without Detach, still leaves nothing behind that points at it.
    unsigned long long m_generation = 0;
    lua_State* m_running = nullptr;
    bool m_profiling = false;
    std::string m_reason;
    std::string m_position;
    char m_state = 0;
    std::atomic<bool> m_requested{false};
};

}  // namespace Engine::Lua
