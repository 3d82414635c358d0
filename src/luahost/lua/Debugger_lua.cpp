#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Services.h"
#include "engine/lua/LuaFunction.h"
#include "luahost/lua/Register.h"

namespace {

// The scripts' logger: on by default, with an optional Lua function that takes over the output
// (called with the level name and the text).
struct DebuggerSettings {
    bool useLog = true;
    bool threadStack = false;
    Engine::Lua::LuaFunction logger;
};

DebuggerSettings& Settings() {
    static DebuggerSettings s;
    [[maybe_unused]] static const bool kept = Engine::Services::Keep(&s, "Debugger", &ResetDebuggerForTests);
    return s;
}

// Hands the text to the script's logger, or to the engine's log.
void Deliver(const char* level, Engine::LogType type, const std::string& text) {
    if (Settings().logger.valid()) {
        Settings().logger.Invoke(level, text);
    } else {
        Engine::Debug::LogMessage(type, text);
    }
}

// Log(text) or Log(format, ...): with more than one argument the text is string.format's. Registered
// with RawStatic, so it runs under the binder's guard.
template <Engine::LogType Type>
int Emit(lua_State* L) {
    static constexpr const char* kLevel = Type == Engine::LogType::Log       ? "Log"
                                          : Type == Engine::LogType::Warning ? "LogWarning"
                                          : Type == Engine::LogType::Error   ? "LogError"
                                                                             : "LogException";
    const int n = lua_gettop(L);
    if (n < 1 || !lua_isstring(L, 1))
        return luaL_error(L, "invalid arguments to method: Debugger.%s", kLevel);
    DebuggerSettings& s = Settings();
    // Errors are never silenced: a script that turns its log off still wants to hear of failures.
    if (!s.useLog && Type != Engine::LogType::Error && Type != Engine::LogType::Exception) return 0;
    if (n > 1) {
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "format");
        lua_insert(L, 1);
        lua_pop(L, 1);
        lua_call(L, n, 1);
    }
    if (s.threadStack) {
        // debug.traceback, so that both Lua builds give the same text.
        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "traceback");
        lua_remove(L, -2);
        lua_insert(L, -2);
        lua_call(L, 1, 1);
    }
    // A failing logger's exception becomes the Lua error once this frame is gone.
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    Deliver(kLevel, Type, std::string(text, len));
    return 0;
}

}  // namespace

void Register_Debugger(Engine::Lua::Binder& b) {
    using Engine::LogType;
    static constexpr const char* kLogForms = "(any text) | (string format, ...)";
    b.Library("", "Debugger")
        .RawStatic("Log", &Emit<LogType::Log>, kLogForms)
        .RawStatic("LogWarning", &Emit<LogType::Warning>, kLogForms)
        .RawStatic("LogError", &Emit<LogType::Error>, kLogForms)
        .RawStatic("LogException", &Emit<LogType::Exception>, kLogForms)
        .StaticProperty(
            "useLog", [] { return Settings().useLog; }, [](bool v) { Settings().useLog = v; })
        .StaticProperty(
            "threadStack", [] { return Settings().threadStack; }, [](bool v) { Settings().threadStack = v; })
        .StaticProperty(
            "logger", [] { return Settings().logger; },
            [](Engine::Lua::LuaFunction f) { Settings().logger = std::move(f); });
}

void ResetDebuggerForTests() {
    Settings() = DebuggerSettings{};
}
