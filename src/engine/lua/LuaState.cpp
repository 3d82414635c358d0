#include "engine/lua/LuaState.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <typeindex>
#include <unordered_map>

#include "engine/core/Debug.h"

namespace Engine::Lua {

namespace detail {
extern const std::string_view kRuntimeScript;
extern const std::string_view kFactoriesScript;
}  // namespace detail

namespace {
char kDataKey;   // registry[&kDataKey] = the state's Data
char kClassKey;  // metatable[&kClassKey] = the ClassInfo of its objects
}  // namespace

namespace detail {

// The userdata standing for one native object.
struct Box {
    void* ptr;
    const ClassInfo* cls;
    std::shared_ptr<Engine::detail::Lifeline> life;  // engine objects: cleared when destroyed
    std::shared_ptr<void> keep;                      // shared objects: kept alive by the userdata
    bool owned;

    bool dead() const { return life && life->object == nullptr; }
};

struct ClassSlot {
    ClassInfo* info = nullptr;
    std::string fullName;
    bool library = false;
    int metatable = LUA_NOREF;
    int methods = LUA_NOREF;
    int getters = LUA_NOREF;
    int setters = LUA_NOREF;
    int classTable = LUA_NOREF;
    int staticGetters = LUA_NOREF;
    int staticSetters = LUA_NOREF;
    bool getterIndex = false;  // the objects' __index is the lookup function (else the methods table)
};

}  // namespace detail

struct LuaState::Data {
    LuaState* owner = nullptr;
    std::shared_ptr<detail::StateLink> link = std::make_shared<detail::StateLink>();
    std::map<const detail::ClassInfo*, std::unique_ptr<detail::ClassSlot>> slots;
    std::vector<std::unique_ptr<detail::ClassSlot>> libraries;
    std::vector<std::unique_ptr<detail::ClassInfo>> libraryInfos;
    std::unordered_map<std::type_index, detail::ClassSlot*> byType;
    int cache = LUA_NOREF;      // weak-valued: identity -> userdata
    int factories = LUA_NOREF;  // the lookup factories
    int overloadsMeta = LUA_NOREF;
    int handler = LUA_NOREF;
    std::string lastTraceback;

    LuaState::Reader reader;
    std::function<std::string(const std::string&)> missDetail;
    LuaState::TextSink print;
    LuaState::TextSink miss;
};

namespace {

LuaState::Data* DataOf(lua_State* L) {
    lua_pushlightuserdata(L, &kDataKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* d = static_cast<LuaState::Data*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return d;
}

LuaState::Data& CheckedData(lua_State* L) {
    LuaState::Data* d = DataOf(L);
    if (!d) throw std::logic_error("this Lua state was not made by Engine::Lua::LuaState");
    return *d;
}

// The box at idx, when the value is one of ours.
detail::Box* BoxAt(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
    lua_pushlightuserdata(L, &kClassKey);
    lua_rawget(L, -2);
    bool ours = lua_type(L, -1) == LUA_TLIGHTUSERDATA;
    lua_pop(L, 2);
    return ours ? static_cast<detail::Box*>(lua_touserdata(L, idx)) : nullptr;
}

// The pointer of class `target` for an object of class `from`, walking up the bases.
bool Upcast(void*& p, const detail::ClassInfo* from, const detail::ClassInfo* target) {
    for (const detail::ClassInfo* c = from; c; c = c->base) {
        if (c == target) return true;
        if (!c->base) break;
        p = c->toBase(p);
    }
    return false;
}

bool Derives(const detail::ClassInfo* from, const detail::ClassInfo* target) {
    for (const detail::ClassInfo* c = from; c; c = c->base) {
        if (c == target) return true;
    }
    return false;
}

void PushRef(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

int NewTableRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Calls factory `name` with the values on top of the stack (nargs), leaving the made function.
void MakeFromFactory(lua_State* L, LuaState::Data& d, const char* name, int nargs) {
    PushRef(L, d.factories);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, -(nargs + 1));
    lua_call(L, nargs, 1);
}

int BoxGc(lua_State* L) {
    auto* b = static_cast<detail::Box*>(lua_touserdata(L, 1));
    if (!b) return 0;
    if (b->owned && b->ptr && b->cls->destroy) b->cls->destroy(b->ptr);
    b->~Box();
    return 0;
}

std::string HexAddress(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Text of an object for __tostring; runs outside any Lua call that could unwind it.
[[gnu::noinline]] int GuardedToString(lua_State* L, detail::Box* b) {
    try {
        std::string text;
        if (b->dead()) {
            text = "null";
        } else if (b->cls->asObject) {
            Engine::Object* o = b->cls->asObject(b->ptr);
            text = o->name() + " (" + b->cls->name + ")";
        } else if (b->cls->toString) {
            text = b->cls->toString(b->ptr);
        } else {
            text = b->cls->name + ": " + HexAddress(b->ptr);
        }
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        return -1;
    }
}

int BoxToString(lua_State* L) {
    detail::Box* b = BoxAt(L, 1);
    if (!b) {
        lua_pushstring(L, "userdata");
        return 1;
    }
    int r = GuardedToString(L, b);
    if (r < 0) return lua_error(L);
    return r;
}

// What an operand of == stands for: null for nil and for destroyed engine objects.
const void* IdentityOf(lua_State* L, int idx, bool& foreign) {
    foreign = false;
    if (lua_isnoneornil(L, idx)) return nullptr;
    detail::Box* b = BoxAt(L, idx);
    if (!b) {
        foreign = true;
        return lua_topointer(L, idx);
    }
    if (b->dead()) return nullptr;
    if (b->cls->asObject) return b->cls->asObject(b->ptr);
    return b->ptr;
}

int BoxEq(lua_State* L) {
    bool fa = false, fb = false;
    const void* a = IdentityOf(L, 1, fa);
    const void* b = IdentityOf(L, 2, fb);
    lua_pushboolean(L, (fa == fb && a == b) ? 1 : 0);
    return 1;
}

int OverloadsGc(lua_State* L) {
    auto** slot = static_cast<detail::Overloads**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

void PushWhere(lua_State* L, const char* message) {
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
}

// The C++ side of a bound call. Every native object it makes is gone when it returns, so the caller
// may raise the Lua error without unwinding through C++ frames.
[[gnu::noinline]] int GuardedInvoke(lua_State* L, const detail::Overloads& set) {
    try {
        int n = lua_gettop(L);
        if (set.list.size() == 1) {
            const detail::Callable& c = *set.list.front();
            int r = c.arity == n ? c.InvokeChecked(L) : detail::Callable::kMismatch;
            if (r != detail::Callable::kMismatch) return r;
        } else {
            for (const auto& c : set.list) {
                if (c->arity == n && c->Matches(L)) return c->Invoke(L);
            }
        }
        PushWhere(L, set.mismatch.c_str());
        return -1;
    } catch (const std::exception& e) {
        PushWhere(L, e.what());
        return -1;
    }
}

int CallOverloads(lua_State* L) {
    auto** slot = static_cast<detail::Overloads**>(lua_touserdata(L, lua_upvalueindex(1)));
    int r = GuardedInvoke(L, **slot);
    if (r < 0) return lua_error(L);
    return r;
}

// Pushes the traceback of L's stack from `level` on ("stack traceback:\n..."). The reference Lua 5.1
// has no luaL_traceback: its debug.traceback gives the same text after the message line.
void PushTraceback(lua_State* L, int level) {
#if defined(LUAJIT_VERSION)
    luaL_traceback(L, L, nullptr, level);
#else
    lua_getglobal(L, "debug");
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
    if (n > 0 && text[0] == '\n') {
        lua_pushlstring(L, text + 1, n - 1);
        lua_remove(L, -2);
    }
#endif
}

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
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    if (size > 0 && text[0] == '\033') {
        std::string msg = chunkName.substr(chunkName.empty() || chunkName[0] != '@' ? 0 : 1) +
                          ": precompiled chunks are not accepted, only Lua source";
        lua_pushlstring(L, msg.data(), msg.size());
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, size, chunkName.c_str());
}

// print: hands the joined line to the state's printer.
[[gnu::noinline]] int GuardedPrint(lua_State* L, const char* text, std::size_t size) {
    try {
        LuaState::Data* d = DataOf(L);
        std::string line(text, size);
        if (d && d->print) {
            d->print(line);
        } else {
            Engine::Debug::Log(line);
        }
        return 0;
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        return -1;
    }
}

}  // namespace

namespace detail {

std::string Demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = status == 0 && out ? out : name;
    std::free(out);
    return s;
}

const std::shared_ptr<StateLink>& LinkOf(lua_State* L) {
    return CheckedData(L).link;
}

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
    if (d && d->handler != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, d->handler);
    } else {
        lua_pushcfunction(L, TracebackHandler);
    }
}

std::string TakeTraceback(lua_State* L) {
    LuaState::Data* d = DataOf(L);
    if (!d) return {};
    return std::exchange(d->lastTraceback, {});
}

ClassSlot& SlotFor(lua_State* L, LuaState::Data& d, const ClassInfo& cls);

void PushObject(lua_State* L, void* p, const ClassInfo& cls0, bool owned, std::shared_ptr<void> keep) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    LuaState::Data& d = CheckedData(L);
    const ClassInfo* cls = &cls0;
    Engine::Object* object = nullptr;
    if (cls->asObject) {
        object = cls->asObject(p);
        if (object->destroyed()) {
            lua_pushnil(L);
            return;
        }
        // The most derived class registered for the object's own type.
        auto it = d.byType.find(std::type_index(typeid(*object)));
        if (it != d.byType.end() && it->second->info != cls && it->second->info->fromObject) {
            if (void* q = it->second->info->fromObject(object)) {
                p = q;
                cls = it->second->info;
            }
        }
    }
    void* identity = object ? static_cast<void*>(object) : p;
    PushRef(L, d.cache);
    int cache = lua_gettop(L);
    lua_pushlightuserdata(L, identity);
    lua_rawget(L, cache);
    if (auto* b = static_cast<Box*>(lua_touserdata(L, -1))) {
        bool same = !b->dead() && Derives(b->cls, cls) && (!object || b->life == object->lifeline());
        if (same) {
            lua_remove(L, cache);
            return;
        }
    }
    lua_pop(L, 1);
    ClassSlot& slot = SlotFor(L, d, *cls);
    void* mem = lua_newuserdata(L, sizeof(Box));
    new (mem) Box{p, cls, object ? object->lifeline() : nullptr, std::move(keep), owned};
    PushRef(L, slot.metatable);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, identity);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
    lua_remove(L, cache);
}

void* ToObject(lua_State* L, int idx, const ClassInfo& cls, bool& ok, bool& dead) {
    ok = false;
    dead = false;
    if (lua_isnoneornil(L, idx)) {
        ok = true;
        return nullptr;
    }
    Box* b = BoxAt(L, idx);
    if (!b) return nullptr;
    void* p = b->ptr;
    if (!Upcast(p, b->cls, &cls)) return nullptr;
    ok = true;
    if (b->dead()) {
        dead = true;
        return nullptr;
    }
    return p;
}

bool IsObject(lua_State* L, int idx, const ClassInfo& cls) {
    Box* b = BoxAt(L, idx);
    return b && Derives(b->cls, &cls);
}

void PushOverloads(lua_State* L, std::unique_ptr<Overloads> set) {
    LuaState::Data& d = CheckedData(L);
    auto** slot = static_cast<Overloads**>(lua_newuserdata(L, sizeof(Overloads*)));
    *slot = set.release();
    PushRef(L, d.overloadsMeta);
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, CallOverloads, 1);
}

// Pushes the module table at a dotted path under the globals, making missing tables.
void PushModule(lua_State* L, std::string_view module) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < module.size()) {
        std::size_t dot = module.find('.', start);
        if (dot == std::string_view::npos) dot = module.size();
        std::string part(module.substr(start, dot - start));
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

void SetModuleField(lua_State* L, std::string_view module, std::string_view name) {
    PushModule(L, module);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

namespace {

void BuildClassTables(lua_State* L, LuaState::Data& d, ClassSlot& s) {
    s.methods = NewTableRef(L);
    s.getters = NewTableRef(L);
    s.setters = NewTableRef(L);
    s.staticGetters = NewTableRef(L);
    s.staticSetters = NewTableRef(L);

    // The objects' metatable.
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushlightuserdata(L, &kClassKey);
    lua_pushlightuserdata(L, s.info);
    lua_rawset(L, mt);
    // Until the class has properties its objects look methods up in a plain table, the fastest way.
    PushRef(L, s.methods);
    lua_setfield(L, mt, "__index");
    PushRef(L, s.setters);
    PushRef(L, s.getters);
    lua_pushlstring(L, s.fullName.data(), s.fullName.size());
    MakeFromFactory(L, d, "newindex", 3);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, mt, "__gc");
    s.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
}

void BuildClassTable(lua_State* L, LuaState::Data& d, ClassSlot& s, int baseClassTable) {
    lua_newtable(L);
    lua_newtable(L);  // its metatable
    int cmt = lua_gettop(L);
    PushRef(L, s.staticGetters);
    if (baseClassTable != LUA_NOREF) {
        PushRef(L, baseClassTable);
    } else {
        lua_pushboolean(L, 0);
    }
    MakeFromFactory(L, d, "classindex", 2);
    lua_setfield(L, cmt, "__index");
    PushRef(L, s.staticSetters);
    PushRef(L, s.staticGetters);
    lua_pushlstring(L, s.fullName.data(), s.fullName.size());
    MakeFromFactory(L, d, "classnewindex", 3);
    lua_setfield(L, cmt, "__newindex");
    lua_setmetatable(L, -2);
    s.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
}

std::string FullNameOf(std::string_view module, std::string_view name) {
    return module.empty() ? std::string(name) : std::string(module) + "." + std::string(name);
}

void CopyTable(lua_State* L, int from, int to) {
    PushRef(L, from);
    PushRef(L, to);
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        lua_pushvalue(L, -2);
        lua_rawget(L, -4);
        bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
}

}  // namespace

ClassSlot& SlotFor(lua_State* L, LuaState::Data& d, const ClassInfo& cls) {
    auto it = d.slots.find(&cls);
    if (it != d.slots.end()) return *it->second;
    // A class pushed without being registered still gets a metatable: it prints and compares.
    auto slot = std::make_unique<ClassSlot>();
    slot->info = const_cast<ClassInfo*>(&cls);
    slot->fullName = cls.name;
    BuildClassTables(L, d, *slot);
    BuildClassTable(L, d, *slot, LUA_NOREF);
    ClassSlot& ref = *slot;
    if (cls.type) d.byType.emplace(std::type_index(*cls.type), &ref);
    d.slots.emplace(&cls, std::move(slot));
    return ref;
}

ClassSlot* BeginClass(lua_State* L, ClassInfo& cls, std::string_view module, std::string_view name) {
    LuaState::Data& d = CheckedData(L);
    auto it = d.slots.find(&cls);
    ClassSlot* slot = nullptr;
    if (it == d.slots.end()) {
        cls.name = FullNameOf(module, name);
        slot = &SlotFor(L, d, cls);
    } else {
        slot = it->second.get();
        cls.name = FullNameOf(module, name);
    }
    slot->fullName = cls.name;
    PushRef(L, slot->classTable);
    SetModuleField(L, module, name);
    return slot;
}

ClassSlot* BeginLibrary(lua_State* L, std::string_view module, std::string_view name) {
    LuaState::Data& d = CheckedData(L);
    auto info = std::make_unique<ClassInfo>();
    info->name = FullNameOf(module, name);
    auto slot = std::make_unique<ClassSlot>();
    slot->info = info.get();
    slot->fullName = info->name;
    slot->library = true;
    BuildClassTables(L, d, *slot);
    BuildClassTable(L, d, *slot, LUA_NOREF);
    PushRef(L, slot->classTable);
    SetModuleField(L, module, name);
    ClassSlot* out = slot.get();
    d.libraryInfos.push_back(std::move(info));
    d.libraries.push_back(std::move(slot));
    return out;
}

void UseGetterIndex(lua_State* L, ClassSlot* s) {
    if (s->getterIndex) return;
    LuaState::Data& d = CheckedData(L);
    s->getterIndex = true;
    PushRef(L, s->metatable);
    PushRef(L, s->methods);
    PushRef(L, s->getters);
    MakeFromFactory(L, d, "index", 2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

void SetMember(lua_State* L, ClassSlot* s, Member where, std::string_view name) {
    int fn = lua_gettop(L);
    auto put = [&](int ref) {
        PushRef(L, ref);
        lua_pushlstring(L, name.data(), name.size());
        lua_pushvalue(L, fn);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    };
    switch (where) {
        case Member::Method:
            put(s->methods);
            put(s->classTable);
            break;
        case Member::Static:
            put(s->classTable);
            break;
        case Member::Getter:
            put(s->getters);
            UseGetterIndex(L, s);
            break;
        case Member::Setter:
            put(s->setters);
            break;
        case Member::StaticGetter:
            put(s->staticGetters);
            break;
        case Member::StaticSetter:
            put(s->staticSetters);
            break;
        case Member::InstanceMeta:
            put(s->metatable);
            break;
        case Member::ClassMeta:
            PushRef(L, s->classTable);
            lua_getmetatable(L, -1);
            lua_pushlstring(L, name.data(), name.size());
            lua_pushvalue(L, fn);
            lua_rawset(L, -3);
            lua_pop(L, 2);
            break;
    }
    lua_settop(L, fn - 1);
}

void InheritFrom(lua_State* L, ClassSlot* s, const ClassInfo& base) {
    LuaState::Data& d = CheckedData(L);
    auto it = d.slots.find(&base);
    if (it == d.slots.end()) throw std::logic_error("register the base class " + base.name + " first");
    ClassSlot& b = *it->second;
    CopyTable(L, b.methods, s->methods);
    CopyTable(L, b.getters, s->getters);
    if (b.getterIndex) UseGetterIndex(L, s);
    CopyTable(L, b.setters, s->setters);
    // Statics of the base are found through the class table's lookup.
    PushRef(L, s->classTable);
    lua_getmetatable(L, -1);
    PushRef(L, s->staticGetters);
    PushRef(L, b.classTable);
    MakeFromFactory(L, d, "classindex", 2);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 2);
}

const std::string& FullName(const ClassSlot* slot) {
    return slot->fullName;
}

}  // namespace detail

bool LuaRef::operator==(const LuaRef& other) const {
    lua_State* L = state();
    if (!L || L != other.state()) return !valid() && !other.valid();
    Push(L);
    other.Push(L);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// ---- the runtime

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
    int r = GuardedPrint(L, text, size);
    if (r < 0) return lua_error(L);
    return 0;
}

std::string ModulePath(std::string name) {
    for (char& c : name) {
        if (c == '.') c = '/';
    }
    return name;
}

// The searcher require uses in place of Lua's own file search: answers the compiled chunk, or the
// text explaining the miss (require collects those from every searcher).
[[gnu::noinline]] int GuardedSearch(lua_State* L, const char* module) {
    try {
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
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        std::string msg = std::string("error loading module '") + module + "': " + e.what();
        lua_pushlstring(L, msg.data(), msg.size());
        return -1;
    }
}

int SearchReader(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    int r = GuardedSearch(L, module);
    if (r < 0) return lua_error(L);
    return r;
}

// Walks a dotted path from the globals (protected: a metamethod on the way may raise).
int LookupPath(lua_State* L) {
    std::size_t len = 0;
    const char* path = lua_tolstring(L, 1, &len);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start <= len) {
        const char* dot = static_cast<const char*>(std::memchr(path + start, '.', len - start));
        std::size_t end = dot ? static_cast<std::size_t>(dot - path) : len;
        if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, path + start, end - start);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        start = end + 1;
        if (!dot) break;
    }
    return 1;
}

int ReportListenerCount(lua_State* L) {
    auto* counts = static_cast<int*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_Number slot = lua_tonumber(L, 1), count = lua_tonumber(L, 2);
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

    lua_pushlightuserdata(m_L, &kDataKey);
    lua_pushlightuserdata(m_L, m_data.get());
    lua_rawset(m_L, LUA_REGISTRYINDEX);

    lua_newtable(m_L);
    lua_newtable(m_L);
    lua_pushstring(m_L, "v");
    lua_setfield(m_L, -2, "__mode");
    lua_setmetatable(m_L, -2);
    m_data->cache = luaL_ref(m_L, LUA_REGISTRYINDEX);

    lua_newtable(m_L);
    lua_pushcfunction(m_L, OverloadsGc);
    lua_setfield(m_L, -2, "__gc");
    m_data->overloadsMeta = luaL_ref(m_L, LUA_REGISTRYINDEX);

    if (luaL_loadbuffer(m_L, detail::kFactoriesScript.data(), detail::kFactoriesScript.size(), "=binder") !=
            0 ||
        lua_pcall(m_L, 0, 1, 0) != 0) {
        std::string text = detail::ErrorText(m_L, -1);
        Dispose();
        throw LuaException("the binding layer's lookups do not load: " + text);
    }
    m_data->factories = luaL_ref(m_L, LUA_REGISTRYINDEX);

    lua_pushcfunction(m_L, TracebackHandler);
    m_data->handler = luaL_ref(m_L, LUA_REGISTRYINDEX);

    lua_pushcfunction(m_L, PrintFunction);
    lua_setglobal(m_L, "print");
}

LuaState::~LuaState() {
    Dispose();
}

void LuaState::Dispose() {
    if (!m_L) return;
    {
        std::lock_guard lock(m_data->link->mutex);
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
    if (lua_pcall(m_L, 1, LUA_MULTRET, top + 1) != 0) {
        std::string text = detail::ErrorText(m_L, -1);
        lua_settop(m_L, top);
        throw LuaException(std::string("cannot open the module ") + name + ": " + text);
    }
    lua_remove(m_L, top + 1);
    return lua_gettop(m_L) - top;
}

void LuaState::SetLoaded(const char* name) {
    lua_getfield(m_L, LUA_REGISTRYINDEX, "_LOADED");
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
        while (start <= path.size()) {
            std::size_t end = path.find(';', start);
            if (end == std::string::npos) end = path.size();
            std::string entry = path.substr(start, end - start);
            if (!entry.empty()) searchPaths.push_back(entry);
            start = end + 1;
        }
        lua_pushstring(m_L, "");
        lua_setfield(m_L, -2, "path");
        // require asks the reader in place of Lua's own file search.
        lua_getfield(m_L, -1, "loaders");
        if (lua_istable(m_L, -1)) {
            lua_pushcfunction(m_L, SearchReader);
            lua_rawseti(m_L, -2, 2);
        }
        lua_pop(m_L, 1);
    }
    lua_settop(m_L, top);

    // The bootstrap takes this reporter of its listener counts from the globals (and removes it there).
    lua_pushlightuserdata(m_L, m_counts);
    lua_pushcclosure(m_L, ReportListenerCount, 1);
    lua_setglobal(m_L, "__HollinListenerCount");
    std::vector<Value> results = DoFile(kBootstrapName);
    if (results.empty() || !std::holds_alternative<LuaTable>(results[0]))
        throw LuaException(std::string(kBootstrapName) + " did not answer its entry points");
    const LuaTable& entries = std::get<LuaTable>(results[0]);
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
    m_update = update;
    m_lateUpdate = late;
    m_fixedUpdate = fixed;
    return searchPaths;
}

namespace {
// Runs the chunk that loadStatus reports on (loaded above the traceback handler at top + 1) and
// answers its results; a compile or run error becomes a LuaException, the stack back at top.
std::vector<Value> RunLoadedChunk(lua_State* L, int top, int loadStatus) {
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
    std::vector<Value> out = detail::ReadResults<std::vector<Value>>(L, top + 2);
    lua_settop(L, top);
    return out;
}
}  // namespace

std::vector<Value> LuaState::DoFile(const std::string& name) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (m_data->reader) bytes = m_data->reader(name);
    if (!bytes) {
        std::string detail = m_data->missDetail ? m_data->missDetail(name) : std::string();
        throw LuaException("cannot open " + name + ": No such file or directory" + detail);
    }
    int top = lua_gettop(m_L);
    detail::PushTracebackHandler(m_L);
    return RunLoadedChunk(m_L, top, LoadChunk(m_L, bytes->data(), bytes->size(), "@" + name));
}

std::vector<Value> LuaState::DoString(std::string_view code, const std::string& chunkName) {
    int top = lua_gettop(m_L);
    detail::PushTracebackHandler(m_L);
    return RunLoadedChunk(m_L, top, luaL_loadbuffer(m_L, code.data(), code.size(), chunkName.c_str()));
}

std::optional<LuaFunction> LuaState::GetFunction(std::string_view path, bool logMiss) {
    int top = lua_gettop(m_L);
    lua_pushcfunction(m_L, LookupPath);
    lua_pushlstring(m_L, path.data(), path.size());
    std::optional<LuaFunction> out;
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
    if (ref != LUA_NOREF && slot > 0 && m_counts[slot] == 0) {
        lua_pushnil(m_L);  // nothing subscribed: the call would do nothing; the one value it leaves
        return 0;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_data->handler);
    int handler = lua_gettop(m_L);
    if (ref == LUA_NOREF) {
        lua_pushstring(m_L, "the Lua runtime has not been started");
        return LUA_ERRRUN;
    }
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, ref);
    for (int i = 0; i < nargs; ++i)
        lua_pushnumber(m_L, args[i]);
    return lua_pcall(m_L, nargs, 0, handler);
}

int LuaState::Update(float deltaTime, float unscaledDeltaTime) {
    const float args[] = {deltaTime, unscaledDeltaTime};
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
    if (!m_data->link->anyDropped.load(std::memory_order_acquire)) return;
    std::vector<int> refs;
    {
        std::lock_guard lock(m_data->link->mutex);
        refs.swap(m_data->link->dropped);
        m_data->link->anyDropped.store(false, std::memory_order_relaxed);
    }
    for (int ref : refs)
        luaL_unref(m_L, LUA_REGISTRYINDEX, ref);
}

LuaTable LuaState::CreateTable(int narr, int nrec) {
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
    PushTraceback(m_L, 0);
    std::string out = detail::ErrorText(m_L, -1);
    lua_pop(m_L, 1);
    return out;
}

}  // namespace Engine::Lua
