#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"

namespace Hollin {

// The one Lua state of the process: built with the native modules and the exported classes on first
// use, started with the runtime's bootstrap, then loaded with the scripts of the Lua file list ten per
// step. Native code calls Lua functions by dotted name through it. Main thread only.
class LuaManager {
public:
    using Value = Engine::Lua::Value;
    // Registers the exported classes into a new state; the program's start-up hands it over.
    using BindStep = std::function<void(Engine::Lua::LuaState&)>;

    // The bind step the next state is built with (none: the state gets no exported classes).
    static void SetBindStep(BindStep step);

    // The manager; the first call builds the state.
    static LuaManager* GetInstance();
    static LuaManager* instance() { return GetInstance(); }
    // The host if one was made, without making one.
    static LuaManager* IfMade();

    // Starts the runtime and loads the file list; okCb runs once after the last entry.
    void InitStart(std::function<void()> okCb);

    // Calls the function at the dotted path with native arguments and answers its results; nothing
    // (after the runtime's miss message) when it does not exist. A Lua error throws LuaException.
    template <class... A>
    std::optional<std::vector<Value>> CallFunction(const std::string& funcName, A&&... args) {
        if (!lua) return std::nullopt;
        return lua->CallFunction(funcName, std::forward<A>(args)...);
    }
    std::optional<Engine::Lua::LuaFunction> GetLuaFunc(const std::string& funcName);
    std::optional<Engine::Lua::LuaFunction> GetFunction(const std::string& funcName, bool beLogMiss);
    Engine::Lua::LuaTable CreateLuaTable(int narr, int nec);
    Engine::Lua::LuaTable CheckLuaTable(int stackPos);
    std::vector<Value> DoFile(const std::string& filename);
    std::string GetLuaFunDebugStr();
    Engine::Lua::LuaState* GetState() { return lua.get(); }
    void LuaGC();
    // Runs the scripts again, all in this call, skipping empty and "--" entries.
    void ReloadLuaFiles(const std::vector<std::string>& luafilenames);
    // Disposes the state, if any, and forgets it.
    void Close();

    // Splits a file list: every CR and every LF ends an entry, empty entries included.
    static std::vector<std::string> SplitFileList(const std::string& text);

    // Drops the manager and its state (tests).
    static void ResetForTests();

    std::unique_ptr<Engine::Lua::LuaState> lua;

private:
    LuaManager();
    void StartMain(std::function<void()> okCb);
};

}  // namespace Hollin
