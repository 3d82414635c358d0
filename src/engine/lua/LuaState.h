#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaTable.h"

namespace Engine::Lua {

// One Lua state with the standard libraries and the runtime's own functions, the binding layer's
// bookkeeping, and the operations the host needs: running scripts by name through a reader, calls by
// dotted name, the frame entry points and the release of dropped handles. Main thread only.
class LuaState {
public:
    // Reads a script by name ("Logic/Main.lua", or "Logic/Main" for require); nothing when missing.
    using Reader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)>;
    using TextSink = std::function<void(const std::string&)>;

    // The name under which the runtime's own script is read (and shipped in script bundles).
    static constexpr const char* kBootstrapName = "HollinRuntime.lua";
    static std::string_view BootstrapSource();

    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return m_L; }
    // The LuaState that owns L (or one of its coroutines); null for a foreign state.
    static LuaState* From(lua_State* L);
    Binder binder() const { return Binder(m_L); }
    // Pushes the table of the bound class (or library) with this Lua name, a second name included
    // ("Hollin.ByteBuffer", "UnityEngine.Vector3", "UnityEngine.MonoBehaviour"); false, with nothing
    // pushed, when no bound class has that name. Plain Lua tables at the path do not count. L is the
    // state or one of its coroutines: the table is pushed there.
    static bool PushClass(lua_State* L, std::string_view fullName);

    // Calls a module opener with the module name as its argument, the way require calls a loader, and
    // leaves its results on the stack. As with require, a module that does not register itself in
    // _LOADED is stored there under its name (its first result). A failing opener throws LuaException.
    int CallOpener(const char* name, lua_CFunction opener);
    // The registry's loaded-modules table: sets _LOADED[name] to the value on top (popped).
    void SetLoaded(const char* name);
    // Pushes _LOADED[name].
    void GetLoaded(const char* name);
    int GetTop() const { return lua_gettop(m_L); }
    void SetTop(int top) { lua_settop(m_L, top); }
    void Pop(int n) { lua_pop(m_L, n); }
    // The value at idx as text (strings and numbers; others by their kind).
    std::string ToString(int idx) const;

    // Where scripts come from. The detail function gives the text appended to a missing script's error.
    void SetReader(Reader reader, std::function<std::string(const std::string&)> missDetail = {});
    // Where print writes (one line per call); the engine's log by default.
    void SetPrinter(TextSink sink);
    // Where a missing function is reported ("Lua function {0} not exists"); the engine's log by default.
    void SetMissReporter(TextSink sink);

    // Runs the runtime's bootstrap script (read through the reader), routes require through the reader
    // (dots become "/") and nothing else (no file search, no native libraries), and empties
    // package.path and package.cpath. Answers the entries package.path had, in order.
    // Throws LuaException when the bootstrap is missing or fails.
    std::vector<std::string> Start();
    // Takes from the scripts what reaches past the shell: running programs and the process's
    // environment (os.execute, os.exit, os.getenv, os.remove, os.rename, os.tmpname, os.setlocale),
    // the file library (io), loading native code (package.loadlib, the ffi module), reading files
    // behind the host's reader (dofile, loadfile), and compiled code, which the runtime does not
    // check: load and loadstring take source only (a compiled chunk, whole or from a reader, answers
    // nil and "<chunk>: precompiled chunks are not accepted, only Lua source"), and string.dump,
    // newproxy, jit.util, jit.profile, jit.attach and all of debug but traceback and getinfo go.
    // os.time, os.clock, os.date and os.difftime stay.
    void CloseUnsafeLibraries();
    bool started() const { return m_update != LUA_NOREF; }

    // Reads, compiles (with the name as chunk name) and runs a script; answers its results. A missing
    // script throws LuaException "cannot open <name>: No such file or directory" + the detail; compile
    // and run errors throw LuaException with the Lua error text.
    std::vector<Value> DoFile(const std::string& name);
    // Compiles and runs text (a chunk of the host's own, or a test's).
    std::vector<Value> DoString(std::string_view code, const std::string& chunkName = "=(string)");

    // The function at a dotted path ("Main.Init": field Init of the global table Main), or nothing;
    // a miss is reported when logMiss is set.
    std::optional<LuaFunction> GetFunction(std::string_view path, bool logMiss = true);
    // Calls the function at the path with native arguments; nothing (after the miss report) when it
    // does not exist. A Lua error throws LuaException.
    template <class... A>
    std::optional<std::vector<Value>> CallFunction(std::string_view path, A&&... args) {
        auto fn = GetFunction(path, true);
        if (!fn) return std::nullopt;
        return fn->Call(std::forward<A>(args)...);
    }

    // The frame entry points. Each answers 0 and leaves one value on the stack, or, on a Lua error,
    // answers non-zero and leaves the error text on top of one further value.
    int Update(float deltaTime, float unscaledDeltaTime);
    int LateUpdate();
    int FixedUpdate(float fixedStep);
    // The traceback of the last error an entry point or call reported.
    std::string LastTraceback() const;

    // Releases the references of native handles dropped since the last call.
    void Collect();
    void FullGC() { lua_gc(m_L, LUA_GCCOLLECT, 0); }
    // The Lua heap in use, in kilobytes with the odd bytes as a fraction.
    double MemoryKilobytes() const {
        return lua_gc(m_L, LUA_GCCOUNT, 0) + lua_gc(m_L, LUA_GCCOUNTB, 0) / 1024.0;
    }
    LuaTable CreateTable(int narr, int nrec);
    // The table at a stack position; throws ArgumentError when it is not one.
    LuaTable CheckTable(int stackPos);
    // The current Lua call stack as text.
    std::string Traceback() const;

    // How many property reads the direct route (Binder FastProperty) answered without the bound getter.
    std::uint64_t DirectReadCount() const;

    // Closes the state now (also done by the destructor). Handles to its values turn invalid.
    void Dispose();

    struct Data;

private:
    int CallEntry(int ref, int slot, int nargs, const float* args);

    lua_State* m_L = nullptr;
    std::unique_ptr<Data> m_data;
    int m_update = LUA_NOREF;
    int m_lateUpdate = LUA_NOREF;
    int m_fixedUpdate = LUA_NOREF;
    int m_counts[4] = {-1, -1, -1, -1};  // listener counts by entry point (1 update, 2 late, 3 fixed)
};

}  // namespace Engine::Lua
