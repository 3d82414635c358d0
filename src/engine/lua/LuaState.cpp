#include "engine/lua/LuaState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/lua/LuaStateData.h"
#include "engine/lua/Protect.h"

namespace Engine::Lua {

namespace detail {
extern const std::string_view kRuntimeScript;
}  // namespace detail

namespace {

using detail::CheckedData;
using detail::DataOf;

// Pushes the traceback of L's stack from `level` on ("stack traceback:\n..."). The reference Lua 5.1
// has no luaL_traceback: its debug.traceback gives the same text after the message line.
void PushTraceback(lua_State* L, int level) {
#if defined(LUAJIT_VERSION)
    luaL_traceback(L, L, nullptr, level);
#else
    lua_getglobal(L, "debug");
    // Scripts can replace or remove the debug table, so each step is checked, and every path
    // leaves exactly one string on the stack for the caller to pop.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "");
        return;
    }
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    lua_pushliteral(L, "");
    lua_pushinteger(L, level + 1);  // one more for debug.traceback's own frame
    if (lua_pcall(L, 2, 1, 0) != 0 || !lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "");
        return;
    }
    std::size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    // With an empty message, debug.traceback still puts a newline between message and trace.
    // Dropping that first byte gives the same text as the LuaJIT branch, starting at "stack
    // traceback:".
    if (n > 0 && text[0] == '\n') {
        lua_pushlstring(L, text + 1, n - 1);
        lua_remove(L, -2);
    }
#endif
}

// Message handler for lua_pcall. It runs at the point of the error, before the stack unwinds, so
// the failing frames can still be listed. Level 1 leaves out the handler's own frame, which is
// level 0. The trace goes to Data for TakeTraceback or LastTraceback to pick up.
int TracebackHandler(lua_State* L) {
    LuaState::Data* d = DataOf(L);
    PushTraceback(L, 1);
    if (d) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        d->lastTraceback.assign(s ? s : "", s ? n : 0);
    }
    lua_pop(L, 1);
    return 1;  // the error value itself, unchanged
}

// Loads a script's source. Only text is accepted: precompiled chunks are not checked by the loader
// and a damaged one can take the process down.
int LoadChunk(lua_State* L, const std::uint8_t* data, std::size_t size, const std::string& chunkName) {
    const char* text = reinterpret_cast<const char*>(data);
    // Skips a UTF-8 byte order mark, which the reference Lua 5.1 parser would report as a syntax
    // error. This comes before the test below, so a mark cannot hide the first byte of a
    // precompiled chunk.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    if (size > 0 && text[0] == '\033') {
        // Drops the "@" that marks a file name: for "@Logic/Main" the message starts with
        // "Logic/Main: precompiled chunks".
        std::string msg = chunkName.substr(chunkName.empty() || chunkName[0] != '@' ? 0 : 1) +
                          ": precompiled chunks are not accepted, only Lua source";
        lua_pushlstring(L, msg.data(), msg.size());
        // Same outcome as a failed luaL_loadbuffer, a non-zero status with the message on top, so
        // callers need a single error path.
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, size, chunkName.c_str());
}

}  // namespace

namespace detail {

const std::shared_ptr<StateLink>& LinkOf(lua_State* L) {
    return CheckedData(L).link;
}

// Strings and numbers give their text, other values a description: a table becomes "(error object
// is a table value)". No __tostring is called, so this cannot run script code. lua_tolstring
// converts a number in place, so that stack slot holds a string afterwards.
std::string ErrorText(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    if (lua_isnil(L, idx)) return "nil";
    return std::string("(error object is a ") + lua_typename(L, lua_type(L, idx)) + " value)";
}

void PushTracebackHandler(lua_State* L) {
    // One closure per state, made once: pushing a C function anew would allocate on every call.
    LuaState::Data* d = DataOf(L);
    // Either branch pushes exactly one value; callers count on the handler sitting at top + 1. The
    // second branch serves a state whose handler is not stored yet.
    if (d && d->handler != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, d->handler);
    } else {
        lua_pushcfunction(L, TracebackHandler);
    }
}

std::string TakeTraceback(lua_State* L) {
    LuaState::Data* d = DataOf(L);
    if (!d) return {};
    // Moves the text out and leaves it empty, so a trace is not reported again with a later error.
    // LastTraceback, by contrast, copies it.
    return std::exchange(d->lastTraceback, {});
}

}  // namespace detail

bool LuaRef::operator==(const LuaRef& other) const {
    lua_State* L = state();
    // Two invalid handles are equal, a valid and an invalid one are not, and neither are handles
    // of two different live states, whose values cannot be compared.
    if (!L || L != other.state()) return !valid() && !other.valid();
    Push(L);
    other.Push(L);
    // Raw comparison: no __eq metamethod runs, so tables and userdata are equal only when they are
    // the same object.
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

namespace {

int PrintFunction(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    int tostring = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    // The joined line goes to the state's printer.
    return Protect(L, [&] {
        LuaState::Data* d = DataOf(L);
        std::string line(text, size);
        if (d && d->print) {
            d->print(line);
        } else {
            Engine::Debug::Log(line);
        }
        return 0;
    });
}

// ---- load and loadstring as the scripts have them: source only
//
// Written here rather than wrapped around the runtime's own: a wrapped loader would sit on the stack
// under the script's reader function, where debug.getinfo could hand it out.

constexpr char kCompiledMark = '\033';  // the first byte of every precompiled chunk, either runtime's

// "<chunk>: precompiled chunks are not accepted, only Lua source", the chunk named by the call's
// second argument (without its "=" or "@") or else by the function (upvalue 1).
void PushRefusal(lua_State* L) {
    std::size_t n = 0;
    const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &n) : nullptr;
    if (name && n > 0 && (name[0] == '=' || name[0] == '@')) {
        ++name;
        --n;
    }
    if (name) {
        lua_pushlstring(L, name, n);
    } else {
        lua_pushvalue(L, lua_upvalueindex(1));
    }
    lua_pushliteral(L, ": precompiled chunks are not accepted, only Lua source");
    lua_concat(L, 2);
}

bool IsCompiled(const char* text, std::size_t size) {
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    return size > 0 && text[0] == kCompiledMark;
}

// The script's reader function is at stack slot 1; each piece is kept alive in slot 5 while the
// loader reads it. The first piece that is not empty decides: a compiled one ends the chunk there.
struct PieceReader {
    bool first = true;
    bool compiled = false;
};

const char* ReadPiece(lua_State* L, void* data, std::size_t* size) {
    auto* r = static_cast<PieceReader*>(data);
    *size = 0;
    if (r->compiled) return nullptr;
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    if (!lua_isstring(L, -1)) {
        lua_pushliteral(L, "reader function must return a string");
        lua_error(L);
        return nullptr;
    }
    lua_replace(L, 5);
    const char* piece = lua_tolstring(L, 5, size);
    if (r->first && *size > 0) {
        r->first = false;
        if (piece[0] == kCompiledMark) {
            r->compiled = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

// load(chunk [, chunkname [, mode [, env]]]), the chunk a string or a reader function, as LuaJIT's
// load and loadstring take it (and the reference Lua's, which have fewer arguments): the compiled
// function, or nil and the error; a compiled chunk is answered like one that does not compile.
int SourceOnlyLoad(lua_State* L) {
    lua_settop(L, 5);
    const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    [[maybe_unused]] const char* mode = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;
    int status = 0;
    bool compiled = false;
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* text = lua_tolstring(L, 1, &n);
        compiled = IsCompiled(text, n);
        if (!compiled) {
#if defined(LUAJIT_VERSION)
            status = luaL_loadbufferx(L, text, n, name ? name : text, mode);
#else
            status = luaL_loadbuffer(L, text, n, name ? name : text);
#endif
        }
    } else {
        luaL_checktype(L, 1, LUA_TFUNCTION);
        PieceReader reader;
#if defined(LUAJIT_VERSION)
        status = lua_loadx(L, ReadPiece, &reader, name ? name : "=(load)", mode);
#else
        status = lua_load(L, ReadPiece, &reader, name ? name : "=(load)");
#endif
        compiled = reader.compiled;
    }
    if (compiled) {
        if (status == 0) lua_pop(L, 1);
        lua_pushnil(L);
        PushRefusal(L);
        return 2;
    }
    if (status != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (lua_istable(L, 4)) {
        lua_pushvalue(L, 4);
        lua_setfenv(L, -2);
    }
    return 1;
}

// Removes every field of the table on top but the ones named.
void KeepOnly(lua_State* L, std::initializer_list<std::string_view> keep) {
    std::vector<std::string> drop;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        std::size_t n = 0;
        const char* key = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
        if (key && std::find(keep.begin(), keep.end(), std::string_view(key, n)) == keep.end())
            drop.emplace_back(key, n);
    }
    for (const std::string& key : drop) {
        lua_pushnil(L);
        lua_setfield(L, -2, key.c_str());
    }
}

// "Logic.Main" becomes "Logic/Main". Every dot is replaced and no extension is added, so finding
// the actual file is up to the reader.
std::string ModulePath(std::string name) {
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    return name;
}

// The searcher require uses in place of Lua's own file search: answers the compiled chunk, or the
// text explaining the miss (require collects those from every searcher).
// The searcher require uses in place of Lua's own file search: answers the compiled chunk, or the
// text explaining the miss (require collects those from every searcher).
int SearchReader(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    return Protect(
        L,
        [&] {
            LuaState::Data& d = CheckedData(L);
            std::string path = ModulePath(module);
            std::optional<std::vector<std::uint8_t>> bytes;
            if (d.reader) bytes = d.reader(path);
            if (!bytes) {
                std::string msg = "\n\tno script '" + path + "' in the script reader";
                lua_pushlstring(L, msg.data(), msg.size());
                return 1;
            }
            if (LoadChunk(L, bytes->data(), bytes->size(), "@" + path) != 0) {
                std::string msg =
                    std::string("error loading module '") + module + "':\n\t" + detail::ErrorText(L, -1);
                lua_pop(L, 1);
                lua_pushlstring(L, msg.data(), msg.size());
                return kRaise;
            }
            return 1;
        },
        [module](lua_State* L, const char* what) {
            std::string msg = std::string("error loading module '") + module + "': " + what;
            lua_pushlstring(L, msg.data(), msg.size());
        });
}

// Walks a dotted path from the globals (protected: a metamethod on the way may raise).
int LookupPath(lua_State* L) {
    std::size_t len = 0;
    const char* path = lua_tolstring(L, 1, &len);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    // For "Main.Init" (len 9) the first round takes bytes 0 to 4, "Main", and sets start to 5; the
    // second finds no dot, takes "Init" and stops. Since start may equal len, a trailing dot as in
    // "Main." looks up an empty key instead of being ignored.
    while (start <= len) {
        const char* dot = static_cast<const char*>(std::memchr(path + start, '.', len - start));
        std::size_t end = dot ? static_cast<std::size_t>(dot - path) : len;
        // A missing step answers nil instead of raising an error for indexing nil, so GetFunction
        // sees a plain miss.
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, path + start, end - start);
        lua_gettable(L, -2);
        // Removes the parent, so one value, the current step, stays on the stack however long the
        // path is.
        lua_remove(L, -2);
        start = end + 1;
        if (!dot) break;
    }
    return 1;
}

// Called from Lua as (slot, count). The upvalue is the address of the owning LuaState's m_counts,
// so CallEntry can read the counts without entering Lua.
int ReportListenerCount(lua_State* L) {
    auto* counts = static_cast<int*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_Number slot = lua_tonumber(L, 1), count = lua_tonumber(L, 2);
    // Slots 1 to 3 stay inside the four-element array. An argument that is not a number reads as 0
    // and fails the slot test, NaN fails every comparison, and the upper bound keeps the count
    // within int.
    if (counts && slot >= 1 && slot <= 3 && count >= 0 && count <= 1e9) {
        counts[static_cast<int>(slot)] = static_cast<int>(count);
    }
    return 0;
}

}  // namespace

std::string_view LuaState::BootstrapSource() {
    return detail::kRuntimeScript;
}

LuaState::LuaState() : m_data(std::make_unique<Data>()) {
    m_L = luaL_newstate();
    if (!m_L) throw LuaException("cannot create a Lua state (out of memory)");
    m_data->owner = this;
    m_data->link->L = m_L;
    luaL_openlibs(m_L);

    // The registry is shared by all coroutines of the state, so Data can be found from any of
    // them. The key is an address, which cannot collide with a string key or with luaL_ref's
    // integers. This comes before OpenClassMachinery and before any script runs.
    lua_pushlightuserdata(m_L, &detail::kDataKey);
    lua_pushlightuserdata(m_L, m_data.get());
    lua_rawset(m_L, LUA_REGISTRYINDEX);

    try {
        detail::OpenClassMachinery(m_L, *m_data);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the state has to
        // be closed here.
        Dispose();
        throw;
    }

    lua_pushcfunction(m_L, TracebackHandler);
    m_data->handler = luaL_ref(m_L, LUA_REGISTRYINDEX);

    // Replaces the print that luaL_openlibs installed, so output goes to the printer set by
    // SetPrinter.
    lua_pushcfunction(m_L, PrintFunction);
    lua_setglobal(m_L, "print");
}

LuaState::~LuaState() {
    Dispose();
}

std::uint64_t LuaState::DirectReadCount() const {
    std::uint64_t n = 0;
    for (const auto& h : m_data->directHolders)
        n += h->reads;
    return n;
}

// May be called repeatedly: after the first time m_L is null and the call returns at once.
void LuaState::Dispose() {
    if (!m_L) return;
    {
        std::lock_guard lock(m_data->link->mutex);
        // Clearing L first makes handles read as invalid and makes Drop discard references from
        // now on, on any thread. The lock must be released before lua_close: finalizers running
        // there may destroy native handles, and their Drop takes this same mutex.
        m_data->link->L = nullptr;
        m_data->link->dropped.clear();
    }
    lua_close(m_L);
    m_L = nullptr;
}

LuaState* LuaState::From(lua_State* L) {
    Data* d = DataOf(L);
    return d ? d->owner : nullptr;
}

void LuaState::SetReader(Reader reader, std::function<std::string(const std::string&)> missDetail) {
    m_data->reader = std::move(reader);
    m_data->missDetail = std::move(missDetail);
}

void LuaState::SetPrinter(TextSink sink) {
    m_data->print = std::move(sink);
}

void LuaState::SetMissReporter(TextSink sink) {
    m_data->miss = std::move(sink);
}

int LuaState::CallOpener(const char* name, lua_CFunction opener) {
    int top = lua_gettop(m_L);
    detail::PushTracebackHandler(m_L);
    lua_pushcfunction(m_L, opener);
    lua_pushstring(m_L, name);
    // The handler sits at top + 1. On failure lua_settop removes it together with the error value,
    // leaving the stack as it was.
    if (lua_pcall(m_L, 1, LUA_MULTRET, top + 1) != 0) {
        std::string text = detail::ErrorText(m_L, -1);
        lua_settop(m_L, top);
        throw LuaException(std::string("cannot open the module ") + name + ": " + text);
    }
    // Taking the handler out moves the results down by one. With top 3 and two results, they go
    // from 5 and 6 to 4 and 5, and the count below is 5 - 3 = 2.
    lua_remove(m_L, top + 1);
    int results = lua_gettop(m_L) - top;
    // What require does with a loader's value: a module that did not register itself is found under
    // its name from now on.
    if (results > 0 && !lua_isnil(m_L, top + 1)) {
        lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
        if (lua_istable(m_L, -1)) {
            lua_pushstring(m_L, name);
            lua_rawget(m_L, -2);
            bool registered = !lua_isnil(m_L, -1);
            lua_pop(m_L, 1);
            // An entry the module made itself is kept. Only nil counts as absent, so a stored
            // false is left alone too.
            if (!registered) {
                lua_pushstring(m_L, name);
                lua_pushvalue(m_L, top + 1);
                lua_rawset(m_L, -3);
            }
        }
        lua_pop(m_L, 1);
    }
    return results;
}

void LuaState::SetLoaded(const char* name) {
    lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
    // Moves the table below the value, because lua_setfield takes the value from the top.
    lua_insert(m_L, -2);
    lua_setfield(m_L, -2, name);
    lua_pop(m_L, 1);
}

void LuaState::GetLoaded(const char* name) {
    lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(m_L, -1, name);
    lua_remove(m_L, -2);
}

std::string LuaState::ToString(int idx) const {
    return detail::ErrorText(m_L, idx);
}

namespace {
// Modules taken from package.loaded and package.preload too, so that require finds nothing to hand
// back.
constexpr const char* kClosedModules[] = {"io", "ffi", "jit.util", "jit.profile"};
}  // namespace

void LuaState::CloseUnsafeLibraries() {
    const int top = lua_gettop(m_L);
    // Compiled code is not checked by the runtime: a chunk patched by hand reads and writes memory at
    // will. Scripts compile source only, and lose what makes or dissects compiled code.
    for (const char* name : {"load", "loadstring"}) {
        lua_pushstring(m_L, name);
        lua_pushcclosure(m_L, SourceOnlyLoad, 1);
        lua_setglobal(m_L, name);
    }
    lua_getglobal(m_L, "string");
    if (lua_istable(m_L, -1)) {
        lua_pushnil(m_L);
        lua_setfield(m_L, -2, "dump");
    }
    lua_settop(m_L, top);
    // A userdata with a metatable of the script's own (and a finaliser in Lua) serves nothing the
    // scripts need.
    lua_pushnil(m_L);
    lua_setglobal(m_L, "newproxy");
    // debug: what tracebacks and call information need. The rest reads and writes any function's
    // locals and upvalues, any value's metatable and the registry.
    lua_getglobal(m_L, "debug");
    if (lua_istable(m_L, -1)) KeepOnly(m_L, {"traceback", "getinfo"});
    lua_settop(m_L, top);
    // The JIT's switches stay; its bytecode and trace inspection and its event hooks go.
    lua_getglobal(m_L, "jit");
    if (lua_istable(m_L, -1)) {
        for (const char* name : {"util", "profile", "attach"}) {
            lua_pushnil(m_L);
            lua_setfield(m_L, -2, name);
        }
    }
    lua_settop(m_L, top);
    lua_getglobal(m_L, "os");
    if (lua_istable(m_L, -1)) {
        for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"}) {
            lua_pushnil(m_L);
            lua_setfield(m_L, -2, name);
        }
    }
    lua_settop(m_L, top);
    for (const char* name : {"io", "dofile", "loadfile"}) {
        lua_pushnil(m_L);
        lua_setglobal(m_L, name);
    }
    lua_getglobal(m_L, "package");
    if (lua_istable(m_L, -1)) {
        lua_pushnil(m_L);
        lua_setfield(m_L, -2, "loadlib");
        for (const char* table : {"loaded", "preload"}) {
            lua_getfield(m_L, -1, table);
            if (lua_istable(m_L, -1)) {
                for (const char* name : kClosedModules) {
                    lua_pushnil(m_L);
                    lua_setfield(m_L, -2, name);
                }
            }
            lua_pop(m_L, 1);
        }
    }
    lua_settop(m_L, top);
    // The module table itself too, so require("ffi") finds nothing to hand back.
    lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(m_L, -1)) {
        for (const char* name : kClosedModules) {
            lua_pushnil(m_L);
            lua_setfield(m_L, -2, name);
        }
    }
    lua_settop(m_L, top);
}

std::vector<std::string> LuaState::Start() {
    std::vector<std::string> searchPaths;
    int top = lua_gettop(m_L);
    // package.path goes to the host (it searches plain files itself, when it does at all).
    lua_getglobal(m_L, "package");
    if (lua_istable(m_L, -1)) {
        lua_getfield(m_L, -1, "path");
        std::string path = lua_isstring(m_L, -1) ? lua_tostring(m_L, -1) : "";
        lua_pop(m_L, 1);
        std::size_t start = 0;
        // Splits at semicolons and skips empty pieces: "a;;b" gives "a" at 0, nothing at 2 and "b"
        // at 3, and start 5 then ends the loop. An empty path gives no entries.
        while (start <= path.size()) {
            std::size_t end = path.find(';', start);
            if (end == std::string::npos) end = path.size();
            std::string entry = path.substr(start, end - start);
            if (!entry.empty()) searchPaths.push_back(entry);
            start = end + 1;
        }
        lua_pushstring(m_L, "");
        lua_setfield(m_L, -2, "path");
        lua_pushstring(m_L, "");
        lua_setfield(m_L, -2, "cpath");
        // require asks the reader in place of Lua's own file search, and loads no native libraries:
        // the searchers are the preloaded modules and the reader, nothing after them.
        lua_getfield(m_L, -1, "loaders");
        // In Lua 5.1 slot 1 is the preload searcher and slot 2 the Lua file searcher, which is
        // replaced here. Of the standard four, 4 and then 3 are cleared; going from the end down
        // keeps the list free of holes.
        if (lua_istable(m_L, -1)) {
            lua_pushcfunction(m_L, SearchReader);
            lua_rawseti(m_L, -2, 2);
            for (int i = static_cast<int>(lua_objlen(m_L, -1)); i > 2; --i) {
                lua_pushnil(m_L);
                lua_rawseti(m_L, -2, i);
            }
        }
        lua_pop(m_L, 1);
    }
    lua_settop(m_L, top);

    // The bootstrap takes this reporter of its listener counts from the globals (and removes it there).
    lua_pushlightuserdata(m_L, m_counts);
    // The closure keeps the raw address of m_counts, which works because a LuaState can be neither
    // copied nor moved. The counts start at -1, meaning not reported, so CallEntry skips nothing
    // until the script has sent a 0.
    lua_pushcclosure(m_L, ReportListenerCount, 1);
    lua_setglobal(m_L, "__HollinListenerCount");
    std::vector<Value> results = DoFile(kBootstrapName);
    if (results.empty() || !std::holds_alternative<LuaTable>(results[0]))
        throw LuaException(std::string(kBootstrapName) + " did not answer its entry points");
    const LuaTable& entries = std::get<LuaTable>(results[0]);
    // Takes one function out of the entry table into the registry. luaL_ref pops the function and
    // lua_pop the table, so each successful call leaves the stack as it found it.
    auto take = [&](const char* name) {
        entries.Push(m_L);
        lua_getfield(m_L, -1, name);
        if (!lua_isfunction(m_L, -1)) {
            lua_settop(m_L, top);
            throw LuaException(std::string(kBootstrapName) + " has no entry point " + name);
        }
        int ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
        lua_pop(m_L, 1);
        return ref;
    };
    int update = take("Update"), late = take("LateUpdate"), fixed = take("FixedUpdate");
    lua_settop(m_L, top);
    // Assigned only after all three were found, so started() does not turn true when an entry
    // point is missing.
    m_update = update;
    m_lateUpdate = late;
    m_fixedUpdate = fixed;
    return searchPaths;
}

namespace {
// Runs the chunk that loadStatus reports on (loaded above the traceback handler at top + 1) and
// answers its results; a compile or run error becomes a LuaException, the stack back at top.
std::vector<Value> RunLoadedChunk(lua_State* L, int top, int loadStatus) {
    // A compile error has no traceback: the handler runs for errors inside lua_pcall, not for a
    // failed load.
    if (loadStatus != 0) {
        std::string text = detail::ErrorText(L, -1);
        lua_settop(L, top);
        throw LuaException(text);
    }
    if (lua_pcall(L, 0, LUA_MULTRET, top + 1) != 0) {
        std::string text = detail::ErrorText(L, -1);
        std::string trace = detail::TakeTraceback(L);
        lua_settop(L, top);
        throw LuaException(text, trace);
    }
    // The chunk was at top + 2, above the handler, and lua_pcall puts the results in its place.
    // They are converted to native values before lua_settop drops them.
    std::vector<Value> out = detail::ReadResults<std::vector<Value>>(L, top + 2);
    lua_settop(L, top);
    return out;
}
}  // namespace

std::vector<Value> LuaState::DoFile(const std::string& name) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (m_data->reader) bytes = m_data->reader(name);
    // No reader and a reader that finds nothing end the same way; the missDetail function, if set,
    // adds its text to the message.
    if (!bytes) {
        std::string detail = m_data->missDetail ? m_data->missDetail(name) : std::string();
        throw LuaException("cannot open " + name + ": No such file or directory" + detail);
    }
    int top = lua_gettop(m_L);
    detail::PushTracebackHandler(m_L);
    // LoadChunk runs while the arguments are evaluated, so the chunk or its error message is
    // already above the handler when RunLoadedChunk starts.
    return RunLoadedChunk(m_L, top, LoadChunk(m_L, bytes->data(), bytes->size(), "@" + name));
}

std::vector<Value> LuaState::DoString(std::string_view code, const std::string& chunkName) {
    int top = lua_gettop(m_L);
    detail::PushTracebackHandler(m_L);
    // The chunk name is passed as given. A leading "=" makes Lua show the rest literally, so with
    // the default name errors start with "(string):1:".
    return RunLoadedChunk(m_L, top, luaL_loadbuffer(m_L, code.data(), code.size(), chunkName.c_str()));
}

std::optional<LuaFunction> LuaState::GetFunction(std::string_view path, bool logMiss) {
    int top = lua_gettop(m_L);
    lua_pushcfunction(m_L, LookupPath);
    lua_pushlstring(m_L, path.data(), path.size());
    std::optional<LuaFunction> out;
    // An error raised by a metamethod along the path counts as a miss, and so does a value that is
    // not a real function, such as a table with __call. The handle takes its own registry
    // reference, so the stack can be reset right after.
    if (lua_pcall(m_L, 1, 1, 0) == 0 && lua_isfunction(m_L, -1)) out = LuaFunction(m_L, -1);
    lua_settop(m_L, top);
    if (!out && logMiss) {
        std::string text = "Lua function " + std::string(path) + " not exists";
        if (m_data->miss) {
            m_data->miss(text);
        } else {
            Engine::Debug::LogWarning(text);
        }
    }
    return out;
}

int LuaState::CallEntry(int ref, int slot, int nargs, const float* args) {
    // Skips the call into Lua when the script has reported zero listeners for this slot. Slot 0
    // means never skip, and a count of -1 does not skip either. The nil stands where the handler
    // would remain after a successful call, so callers clean up the same way.
    if (ref != LUA_NOREF && slot > 0 && m_counts[slot] == 0) {
        lua_pushnil(m_L);  // nothing subscribed: the call would do nothing; the one value it leaves
        return 0;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_data->handler);
    int handler = lua_gettop(m_L);
    // Start has not succeeded yet. The handler and a message are left just as after a failed
    // lua_pcall, so callers handle both alike.
    if (ref == LUA_NOREF) {
        lua_pushstring(m_L, "the Lua runtime has not been started");
        return LUA_ERRRUN;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, ref);
    for (int i = 0; i < nargs; ++i)
        lua_pushnumber(m_L, args[i]);
    // No results are requested, so success leaves just the handler and failure leaves the error
    // value above it.
    return lua_pcall(m_L, nargs, 0, handler);
}

int LuaState::Update(float deltaTime, float unscaledDeltaTime) {
    const float args[] = {deltaTime, unscaledDeltaTime};
    // Slot 0 makes this call run every time, whatever count was reported for slot 1.
    return CallEntry(m_update, 0, 2, args);
}

int LuaState::LateUpdate() {
    return CallEntry(m_lateUpdate, 2, 0, nullptr);
}

int LuaState::FixedUpdate(float fixedStep) {
    const float args[] = {fixedStep};
    return CallEntry(m_fixedUpdate, 3, 1, args);
}

std::string LuaState::LastTraceback() const {
    return m_data->lastTraceback;
}

void LuaState::Collect() {
    // Pairs with the release store in Drop, so an idle frame costs one atomic load and no lock. A
    // drop that comes just after this test is picked up by the next call.
    if (!m_data->link->anyDropped.load(std::memory_order_acquire)) return;
    std::vector<int> refs;
    {
        std::lock_guard lock(m_data->link->mutex);
        refs.swap(m_data->link->dropped);
        // Reset under the same lock as the swap: a Drop on another thread either gets into this
        // batch or sets the flag again afterwards. Without the lock its flag could be wiped while
        // its reference stayed queued.
        m_data->link->anyDropped.store(false, std::memory_order_relaxed);
    }
    // Runs outside the lock, so threads dropping handles do not wait for the registry work. After
    // Dispose the list is empty and the closed state is not touched.
    for (int ref : refs)
        luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
}

LuaTable LuaState::CreateTable(int narr, int nrec) {
    // Negative size hints count as 0. The handle made next holds a registry reference, which keeps
    // the table alive once it is popped.
    lua_createtable(m_L, narr < 0 ? 0 : narr, nrec < 0 ? 0 : nrec);
    LuaTable t(m_L, -1);
    lua_pop(m_L, 1);
    return t;
}

LuaTable LuaState::CheckTable(int stackPos) {
    if (lua_type(m_L, stackPos) != LUA_TTABLE)
        throw ArgumentError("a table was expected at stack position " + std::to_string(stackPos));
    return LuaTable(m_L, stackPos);
}

std::string LuaState::Traceback() const {
    // Level 0, because no handler frame has to be left out here. It walks the main thread's stack,
    // so the frames of a running coroutine do not appear.
    PushTraceback(m_L, 0);
    std::string out = detail::ErrorText(m_L, -1);
    lua_pop(m_L, 1);
    return out;
}

}  // namespace Engine::Lua