#include "engine/lua/LuaInterrupt.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>

#include "engine/lua/LuaState.h"

namespace Engine::Lua {

namespace {

// The registry slot of the closing sentinel.
constexpr const char* kSentinelKey = "Engine.LuaInterrupt";

#ifdef LUAJIT_VERSION
// Line mode (traces check the tick at every new source line), a tick per 100 ms of processor time.
constexpr const char* kProfileMode = "li100";
#endif

}  // namespace

LuaInterrupt& LuaInterrupt::instance() {
    static LuaInterrupt interrupt;
    return interrupt;
}

void LuaInterrupt::Attach(LuaState& state, bool traceChecks) {
    Detach();
    std::lock_guard lock(m_mutex);
    m_L = state.L();
    ++m_generation;
    auto* sentinel = static_cast<unsigned long long*>(lua_newuserdata(m_L, sizeof(unsigned long long)));
    *sentinel = m_generation;
    lua_newtable(m_L);
    lua_pushcfunction(m_L, &LuaInterrupt::OnClose);
    lua_setfield(m_L, -2, "__gc");
    lua_setmetatable(m_L, -2);
    lua_setfield(m_L, LUA_REGISTRYINDEX, kSentinelKey);
    m_running = nullptr;
    m_position.clear();
    m_state = 0;
    m_requested = false;
#ifdef LUAJIT_VERSION
    if (traceChecks) {
        // Flushes the traces compiled so far: from here on every trace carries the checks.
        luaJIT_profile_start(m_L, kProfileMode, &LuaInterrupt::Sample, this);
        m_profiling = true;
    }
#else
    (void)traceChecks;
#endif
}

void LuaInterrupt::Detach() {
    std::lock_guard lock(m_mutex);
    if (!m_L) return;
#ifdef LUAJIT_VERSION
    if (m_profiling) luaJIT_profile_stop(m_L);
#endif
    m_profiling = false;
    lua_sethook(m_L, nullptr, 0, 0);
    lua_pushnil(m_L);
    lua_setfield(m_L, LUA_REGISTRYINDEX, kSentinelKey);
    m_L = nullptr;
    m_running = nullptr;
    m_requested = false;
}

int LuaInterrupt::OnClose(lua_State* L) {
    LuaInterrupt& self = instance();
    const auto* sentinel = static_cast<const unsigned long long*>(lua_touserdata(L, 1));
    std::lock_guard lock(self.m_mutex);
    if (sentinel == nullptr || *sentinel != self.m_generation || !self.m_L) return 0;
#ifdef LUAJIT_VERSION
    if (self.m_profiling) luaJIT_profile_stop(L);
#endif
    self.m_profiling = false;
    self.m_L = nullptr;
    self.m_running = nullptr;
    self.m_requested = false;
    return 0;
}

bool LuaInterrupt::attached() const {
    std::lock_guard lock(m_mutex);
    return m_L != nullptr;
}

bool LuaInterrupt::tracesChecked() const {
    std::lock_guard lock(m_mutex);
    return m_profiling;
}

void LuaInterrupt::Interrupt(const std::string& reason) {
    std::lock_guard lock(m_mutex);
    if (!m_L) return;
    if (!m_requested) {
        m_position.clear();
        m_state = 0;
    }
    m_reason = reason;
    m_requested = true;
    // The one call of the Lua API made to be called while the state runs elsewhere.
    lua_sethook(m_L, &LuaInterrupt::Hook, LUA_MASKCOUNT, 1);
    if (m_running) lua_sethook(m_running, &LuaInterrupt::Hook, LUA_MASKCOUNT, 1);
#ifdef LUAJIT_VERSION
    // The profiler's tick now rather than within its interval: its handler is made to run on any
    // thread at any moment, as the timer's signal may land on any thread. Not when a script stopped
    // the profiler (the signal's default action ends the process).
    struct sigaction current {};
    if (m_profiling && sigaction(SIGPROF, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
        current.sa_handler != SIG_IGN)
        pthread_kill(pthread_self(), SIGPROF);
#endif
}

void LuaInterrupt::Withdraw() {
    std::lock_guard lock(m_mutex);
    m_requested = false;
    if (!m_L) return;
    lua_sethook(m_L, nullptr, 0, 0);
    if (m_running) lua_sethook(m_running, nullptr, 0, 0);
}

void LuaInterrupt::SetRunning(lua_State* thread) {
#ifndef LUAJIT_VERSION
    std::lock_guard lock(m_mutex);
    if (m_running && m_running != thread) lua_sethook(m_running, nullptr, 0, 0);
    m_running = thread;
    if (thread && m_requested) lua_sethook(thread, &LuaInterrupt::Hook, LUA_MASKCOUNT, 1);
#else
    (void)thread;  // LuaJIT's hooks are the whole state's
#endif
}

std::string LuaInterrupt::Position() const {
    std::lock_guard lock(m_mutex);
    return m_position;
}

char LuaInterrupt::LastSeenState() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void LuaInterrupt::Seen(const std::string& where, char state) {
    std::lock_guard lock(m_mutex);
    if (!where.empty()) m_position = where;
    if (state != 0) m_state = state;
}

void LuaInterrupt::Hook(lua_State* L, lua_Debug* ar) {
    LuaInterrupt& self = instance();
    lua_sethook(L, nullptr, 0, 0);
    // The message is made before the error is raised: nothing with a destructor may live across it.
    char message[700];
    {
        std::string where;
        if (lua_getinfo(L, "Sl", ar) != 0 && ar->currentline > 0)
            where = std::string(ar->short_src) + ":" + std::to_string(ar->currentline);
        self.Seen(where, 0);
        std::string reason;
        {
            std::lock_guard lock(self.m_mutex);
            reason = self.m_reason;
        }
        std::snprintf(message, sizeof message, "%s%sinterrupted: %.500s", where.c_str(),
                      where.empty() ? "" : ": ", reason.c_str());
    }
    lua_pushstring(L, message);
    lua_error(L);
}

void LuaInterrupt::Sample(void* data, lua_State* L, int, int vmstate) {
#ifdef LUAJIT_VERSION
    auto* self = static_cast<LuaInterrupt*>(data);
    if (!self->m_requested.load()) return;
    std::size_t length = 0;
    const char* where = luaJIT_profile_dumpstack(L, "pl", 1, &length);
    self->Seen(where ? std::string(where, length) : std::string(), static_cast<char>(vmstate));
#else
    (void)data;
    (void)L;
    (void)vmstate;
#endif
}

}  // namespace Engine::Lua
