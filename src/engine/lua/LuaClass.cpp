#include "engine/lua/LuaClass.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <utility>

#include "engine/core/Object.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStateData.h"
#include "engine/lua/Protect.h"

// Native objects as Lua userdata, and the tables of the registered classes: metatables, methods,
// properties, statics, inheritance and the overload sets behind every bound function.

namespace Engine::Lua {

namespace detail {
extern const std::string_view kFactoriesScript;
extern const std::string_view kDirectGettersScript;
}  // namespace detail

namespace {
// metatable[&kClassKey] = the metatable's own address. A userdata is one of ours only under one of
// these very tables: a copy of one, keys and values, on another userdata holds another table's address.
char kClassKey;
}  // namespace

namespace {

using detail::CheckedData;

// The box at idx, when the value is one of ours.
detail::Box* BoxAt(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
    lua_pushlightuserdata(L, &kClassKey);
    lua_rawget(L, -2);
    const bool ours = lua_type(L, -1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == lua_topointer(L, -2);
    lua_pop(L, 2);
    if (!ours) return nullptr;
    return static_cast<detail::Box*>(lua_touserdata(L, idx));
}

// The pointer of class `target` for an object of class `from`, walking up the bases.
bool Upcast(void*& p, const detail::ClassInfo* from, const detail::ClassInfo* target) {
    for (const detail::ClassInfo* c = from; c; c = c->base) {
        if (c == target) return true;
        // The root class has no base to convert to, so the walk stops before calling toBase.
        if (!c->base) break;
        // The pointer changes step by step along with the class. After a false result p has
        // already moved, so the caller must discard it.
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

// luaL_ref pops the table, so the stack is unchanged and the registry reference keeps the table
// alive.
int NewTableRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Calls factory `name` with the values on top of the stack (nargs), leaving the made function.
void MakeFromFactory(lua_State* L, LuaState::Data& d, const char* name, int nargs) {
    // With nargs = 3 the stack goes from a b c to a b c factories, then a b c f once the function
    // is fetched and the table removed. Inserting at -4 gives f a b c, the order lua_call needs.
    PushRef(L, d.factories);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    lua_insert(L, -(nargs + 1));
    lua_call(L, nargs, 1);
}

// The finaliser of one class's objects (upvalue: its ClassInfo). It acts only on a live box of that
// class and leaves the box marked: called again, or on anything else, it does nothing. The box's
// memory stays Lua's, its handles emptied, since a finaliser of the script's may still reach it.
int BoxGc(lua_State* L) {
    detail::Box* b = BoxAt(L, 1);
    if (!b || b->finalised || b->cls != lua_touserdata(L, lua_upvalueindex(1))) return 0;
    b->finalised = true;
    void* p = std::exchange(b->ptr, nullptr);
    b->life.reset();
    std::shared_ptr<void> keep = std::move(b->keep);
    if (b->owned && p && b->cls->destroy) b->cls->destroy(p);
    return 0;
}

std::string HexAddress(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

int BoxToString(lua_State* L) {
    detail::Box* b = BoxAt(L, 1);
    if (!b) {
        lua_pushstring(L, "userdata");
        return 1;
    }
    return Protect(L, [&] {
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
    });
}

// What an operand of == stands for: null for nil and for destroyed engine objects.
const void* IdentityOf(lua_State* L, int idx, bool& foreign) {
    // Marks a value that is neither nil nor one of our boxes, so that its address is not mistaken
    // for an object's identity.
    foreign = false;
    if (lua_isnoneornil(L, idx)) return nullptr;
    detail::Box* b = BoxAt(L, idx);
    if (!b) {
        foreign = true;
        return lua_topointer(L, idx);
    }
    if (b->dead()) return nullptr;
    // Engine objects compare by their Engine::Object address, since pointers to the same object as
    // different classes may differ.
    if (b->cls->asObject) return b->cls->asObject(b->ptr);
    return b->ptr;
}

int BoxEq(lua_State* L) {
    bool fa = false, fb = false;
    const void* a = IdentityOf(L, 1, fa);
    const void* b = IdentityOf(L, 2, fb);
    // The flags must agree as well as the pointers. A destroyed object and a number both give a
    // null pointer, but only the number is foreign, so they are unequal.
    lua_pushboolean(L, (fa == fb && a == b) ? 1 : 0);
    return 1;
}

int OverloadsGc(lua_State* L) {
    auto** slot = static_cast<detail::Overloads**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        // The userdata holds just a pointer, so the set is deleted here; clearing the slot makes a
        // repeated call harmless.
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

std::string JoinForm(const detail::Callable& c, bool withSelf) {
    std::vector<std::string> types = c.ParamTypes();
    std::string out = "(";
    bool first = true;
    std::size_t named = 0;
    for (std::size_t i = 0; i < types.size(); ++i) {
        const bool isSelf = c.self && i == 0;
        if (isSelf && !withSelf) continue;
        if (!first) out += ", ";
        first = false;
        out += types[i];
        if (isSelf) {
            out += " self";
        } else if (types[i] != "..." && named < c.names.size()) {
            out += " " + c.names[named];
        }
        if (!isSelf) ++named;
    }
    return out + ")";
}

// The error of a call no overload takes: its first line, then each form the function accepts and what
// the call gave. Built only when a call fails.
std::string MismatchText(lua_State* L, const detail::Overloads& set) {
    const int n = lua_gettop(L);
    bool allSelf = !set.list.empty();
    for (const auto& c : set.list)
        allSelf = allSelf && c->self;
    // obj:Name(...) with an object of the class: the object is left out on both sides.
    const bool dropSelf = allSelf && set.selfClass && n >= 1 && detail::IsObject(L, 1, *set.selfClass);
    std::string text = set.mismatch;
    for (const auto& c : set.list)
        text += "\nexpected " + JoinForm(*c, !dropSelf);
    text += set.list.empty() ? "\ngot (" : "; got (";
    for (int i = dropSelf ? 2 : 1; i <= n; ++i) {
        if (i > (dropSelf ? 2 : 1)) text += ", ";
        text += detail::ValueTypeName(L, i);
    }
    return text + ")";
}

// Calls the overload of the set that fits the arguments: its count of results, or kRaise with the
// error pushed when none fits.
int Dispatch(lua_State* L, const detail::Overloads& set) {
    int n = lua_gettop(L);
    if (set.list.size() == 1) {
        const detail::Callable& c = *set.list.front();
        const bool count = c.arity == n || (c.variadic && n > c.arity);
        int r = count ? c.InvokeChecked(L) : detail::Callable::kMismatch;
        if (r != detail::Callable::kMismatch) return r;
    } else {
        for (const auto& c : set.list) {
            if (c->arity == n && c->Matches(L)) return c->Invoke(L);
        }
        // A form that takes the rest of the arguments comes after every form of the exact count.
        for (const auto& c : set.list) {
            if (c->variadic && n > c->arity && c->Matches(L)) return c->Invoke(L);
        }
    }
    PushWhere(L, MismatchText(L, set));
    return kRaise;
}

// A raw function, kept in upvalue 1, called through the one guard.
int CallProtected(lua_State* L) {
    lua_CFunction f = nullptr;
    std::memcpy(&f, lua_touserdata(L, lua_upvalueindex(1)), sizeof f);
    return Protect(L, [&] { return f(L); });
}

int CallOverloads(lua_State* L) {
    auto** slot = static_cast<detail::Overloads**>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!slot || !*slot) return luaL_error(L, "this native function has been released");
    const detail::Overloads& set = **slot;
    return Protect(
        L,
        [&] {
            try {
                return Dispatch(L, set);
            } catch (const ElementError& e) {
                throw ArgumentError(std::string(e.what()) + "\nin " + set.what + ": expected " +
                                    e.expected() + "; got " + e.got());
            }
        },
        TextWithWhere{});
}

}  // namespace

namespace detail {

std::string Demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // On failure the mangled name is returned as it is. The demangler allocates its result with
    // malloc, hence the free below, which accepts null.
    std::string s = status == 0 && out ? out : name;
    std::free(out);
    return s;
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
    if (slot.direct && d.known != LUA_NOREF) {
        PushRef(L, d.known);
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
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
    if (!b || !Derives(b->cls, &cls)) return nullptr;
    ok = true;
    if (b->dead()) {
        dead = true;
        return nullptr;
    }
    void* p = b->ptr;
    Upcast(p, b->cls, &cls);
    return p;
}

// Accepts an engine object of whatever class. Null with dead unset means that the value is not an
// engine object at all, nil included.
Engine::Object* ToEngineObject(lua_State* L, int idx, bool& dead) {
    dead = false;
    Box* b = BoxAt(L, idx);
    if (!b || !b->cls->asObject) return nullptr;
    if (b->dead()) {
        dead = true;
        return nullptr;
    }
    return b->cls->asObject(b->ptr);
}

void* BoxTargetOfBase(const Box& b, const ClassInfo& cls) noexcept {
    void* p = b.ptr;
    if (!p || !Upcast(p, b.cls, &cls)) return nullptr;
    return p;
}

// Unlike ToObject this rejects nil, and it looks at the class alone, so a destroyed object still
// counts.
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
    // Takes the userdata off the stack as its upvalue. Once the function is collected the userdata
    // can be too, and OverloadsGc then deletes the set.
    lua_pushcclosure(L, CallOverloads, 1);
}

void PushProtected(lua_State* L, lua_CFunction f) {
    void* cell = lua_newuserdata(L, sizeof f);
    std::memcpy(cell, &f, sizeof f);
    lua_pushcclosure(L, CallProtected, 1);
}

// Pushes the module table at a dotted path under the globals, making missing tables.
void PushModule(lua_State* L, std::string_view module) {
    // An empty path skips the loop and leaves the globals table itself as the module.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < module.size()) {
        std::size_t dot = module.find('.', start);
        // The last part runs to the end. For "a.b" the parts are [0,1) and [2,3); start then
        // becomes 4, past the size of 3, and the loop ends.
        if (dot == std::string_view::npos) dot = module.size();
        std::string part(module.substr(start, dot - start));
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        // A value at this name that is not a table is replaced by a new table.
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

void SetModuleField(lua_State* L, std::string_view module, std::string_view name);

std::string ValueTypeName(lua_State* L, int idx) {
    if (Box* b = BoxAt(L, idx)) return b->dead() ? "destroyed " + b->cls->name : b->cls->name;
    return lua_typename(L, lua_type(L, idx));
}

MemberRecord* FindMember(ClassSlot* slot, Member where, std::string_view name) {
    for (MemberRecord& r : slot->members)
        if (r.kind == where && r.name == name) return &r;
    return nullptr;
}

MemberRecord& RecordMember(lua_State*, ClassSlot* slot, Member where, std::string_view name) {
    if (MemberRecord* r = FindMember(slot, where, name)) {
        *r = MemberRecord{};
        r->kind = where;
        r->name = std::string(name);
        return *r;
    }
    MemberRecord& r = slot->members.emplace_back();
    r.kind = where;
    r.name = std::string(name);
    return r;
}

MemberRecord& RecordFunction(lua_State* L, std::string_view module, std::string_view name) {
    LuaState::Data& d = CheckedData(L);
    const std::string full =
        module.empty() ? std::string(name) : std::string(module) + "." + std::string(name);
    for (MemberRecord& r : d.functions) {
        if (r.name == full) {
            r = MemberRecord{};
            r.kind = Member::Static;
            r.name = full;
            return r;
        }
    }
    MemberRecord& r = d.functions.emplace_back();
    r.kind = Member::Static;
    r.name = full;
    return r;
}

void SetClassDoc(ClassSlot* slot, std::string_view doc) {
    slot->doc = std::string(doc);
}

void NameParams(MemberRecord& record, std::vector<std::string> names) {
    for (const auto& c : record.forms) {
        const std::size_t count = c->ParamTypes().size() - (c->self ? 1 : 0) - (c->variadic ? 1 : 0);
        if (c->names.empty() && count == names.size()) {
            c->names = std::move(names);
            return;
        }
    }
    throw std::logic_error("no form of " + record.name + " takes " + std::to_string(names.size()) +
                           " named parameters");
}

}  // namespace detail

bool LuaState::PushClass(lua_State* L, std::string_view fullName) {
    LuaState::Data& d = detail::CheckedData(L);
    // The value at the dotted path, read without metamethods.
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start <= fullName.size()) {
        std::size_t dot = fullName.find('.', start);
        if (dot == std::string_view::npos) dot = fullName.size();
        if (!lua_istable(L, -1) || dot == start) {
            lua_settop(L, top);
            return false;
        }
        lua_pushlstring(L, fullName.data() + start, dot - start);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        start = dot + 1;
    }
    if (lua_istable(L, -1)) {
        auto registered = [&](const detail::ClassSlot& slot) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, slot.classTable);
            const bool same = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 1);
            return same;
        };
        for (const auto& [info, slot] : d.slots)
            if (registered(*slot)) return true;
        for (const auto& slot : d.libraries)
            if (registered(*slot)) return true;
    }
    lua_settop(L, top);
    return false;
}

namespace {

// Pushes the value at fromModule.fromName; false (nothing pushed) when there is none.
bool PushAliased(lua_State* L, std::string_view fromModule, std::string_view fromName) {
    detail::PushModule(L, fromModule);
    lua_pushlstring(L, fromName.data(), fromName.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

void Binder::Alias(std::string_view module, std::string_view name, std::string_view fromModule,
                   std::string_view fromName) {
    detail::CheckedData(m_L).aliases.push_back(
        {std::string(module), std::string(name), std::string(fromModule), std::string(fromName)});
    if (!PushAliased(m_L, fromModule, fromName)) {
        detail::CheckedData(m_L).pendingAliases.push_back(
            {std::string(module), std::string(name), std::string(fromModule), std::string(fromName)});
        return;
    }
    detail::SetModuleField(m_L, module, name);
}

namespace detail {

// Expects the value on top of the stack and consumes it. After the module and the name are pushed
// the value sits at -3, and the final pop removes both module and value.
void SetModuleField(lua_State* L, std::string_view module, std::string_view name) {
    PushModule(L, module);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

namespace {

// Sets mt[name] (mt at an absolute index) to the value on top, popped. The copy of the operators that
// getmetatable answers (mt.__metatable) gets it too, except the finaliser: a script may call what it
// sees there with anything, and change it, without touching the real one.
void SetMetaField(lua_State* L, int mt, std::string_view name) {
    const int value = lua_gettop(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, value);
    lua_rawset(L, mt);
    if (name != "__gc" && name != "__metatable") {
        lua_pushliteral(L, "__metatable");
        lua_rawget(L, mt);
        if (lua_istable(L, -1)) {
            lua_pushlstring(L, name.data(), name.size());
            lua_pushvalue(L, value);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, value - 1);
}

// A new metatable, sealed: getmetatable answers the copy, and setmetatable refuses to replace it.
int NewSealedMetatable(lua_State* L) {
    lua_newtable(L);
    const int mt = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, mt, "__metatable");
    return mt;
}

void BuildClassTables(lua_State* L, LuaState::Data& d, ClassSlot& s) {
    s.methods = NewTableRef(L);
    s.getters = NewTableRef(L);
    s.setters = NewTableRef(L);
    s.staticGetters = NewTableRef(L);
    s.staticSetters = NewTableRef(L);
    s.constants = NewTableRef(L);

    // The objects' metatable.
    const int mt = NewSealedMetatable(L);
    lua_pushlightuserdata(L, &kClassKey);
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, mt)));
    lua_rawset(L, mt);
    // Until the class has properties its objects look methods up in a plain table, the fastest way.
    PushRef(L, s.methods);
    SetMetaField(L, mt, "__index");
    PushRef(L, s.setters);
    PushRef(L, s.getters);
    lua_pushlstring(L, s.fullName.data(), s.fullName.size());
    MakeFromFactory(L, d, "newindex", 3);
    SetMetaField(L, mt, "__newindex");
    lua_pushcfunction(L, BoxToString);
    SetMetaField(L, mt, "__tostring");
    lua_pushcfunction(L, BoxEq);
    SetMetaField(L, mt, "__eq");
    lua_pushlightuserdata(L, s.info);
    lua_pushcclosure(L, BoxGc, 1);
    SetMetaField(L, mt, "__gc");
    s.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
}

void BuildClassTable(lua_State* L, LuaState::Data& d, ClassSlot& s, int baseClassTable) {
    lua_newtable(L);
    const int cmt = NewSealedMetatable(L);  // its metatable
    PushRef(L, s.staticGetters);
    if (baseClassTable != LUA_NOREF) {
        PushRef(L, baseClassTable);
    } else {
        lua_pushboolean(L, 0);
    }
    PushRef(L, s.constants);
    MakeFromFactory(L, d, "classindex", 3);
    SetMetaField(L, cmt, "__index");
    PushRef(L, s.staticSetters);
    PushRef(L, s.staticGetters);
    lua_pushlstring(L, s.fullName.data(), s.fullName.size());
    PushRef(L, s.constants);
    MakeFromFactory(L, d, "classnewindex", 4);
    SetMetaField(L, cmt, "__newindex");
    lua_setmetatable(L, -2);
    s.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
}

std::string FullNameOf(std::string_view module, std::string_view name) {
    return module.empty() ? std::string(name) : std::string(module) + "." + std::string(name);
}

// Copies only keys that the target lacks, so a class's own member wins over an inherited one even
// if it was set first.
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
        // lua_next needs the key again for the next round, so a duplicate goes below the value for
        // rawset to consume.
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
    // emplace keeps an existing entry, so the first slot made for a C++ type remains the one
    // PushObject finds.
    if (cls.type) d.byType.emplace(std::type_index(*cls.type), &ref);
    // The slot lives on the heap, so moving its owner into the map leaves ref and the pointer in
    // byType valid.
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
    slot->registered = true;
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
    slot->registered = true;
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
    const int mt = lua_gettop(L);
    PushRef(L, s->methods);
    PushRef(L, s->getters);
    MakeFromFactory(L, d, "index", 2);
    SetMetaField(L, mt, "__index");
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
        case Member::Constant:
            put(s->constants);
            break;
        case Member::InstanceMeta:
            PushRef(L, s->metatable);
            lua_pushvalue(L, fn);
            SetMetaField(L, lua_gettop(L) - 1, name);
            lua_pop(L, 1);
            break;
        case Member::ClassMeta:
            PushRef(L, s->classTable);
            lua_getmetatable(L, -1);
            lua_pushvalue(L, fn);
            SetMetaField(L, lua_gettop(L) - 1, name);
            lua_pop(L, 2);
            break;
    }
    lua_settop(L, fn - 1);
}

namespace {

// Copies the base's members the class does not have of its own, and finds its statics through the
// base's class table. Running it again takes what the base gained since.
void InheritFrom(lua_State* L, LuaState::Data& d, ClassSlot* s, const ClassSlot& b) {
    CopyTable(L, b.methods, s->methods);
    CopyTable(L, b.getters, s->getters);
    if (b.getterIndex) UseGetterIndex(L, s);
    if (b.direct) s->direct = true;
    CopyTable(L, b.setters, s->setters);
    // Statics of the base are found through the class table's lookup.
    PushRef(L, s->classTable);
    lua_getmetatable(L, -1);
    const int cmt = lua_gettop(L);
    PushRef(L, s->staticGetters);
    PushRef(L, b.classTable);
    PushRef(L, s->constants);
    MakeFromFactory(L, d, "classindex", 3);
    SetMetaField(L, cmt, "__index");
    lua_pop(L, 2);
}

ClassSlot* RegisteredSlot(LuaState::Data& d, const ClassInfo& cls) {
    auto it = d.slots.find(&cls);
    return it != d.slots.end() && it->second->registered ? it->second.get() : nullptr;
}

// Gives the class its base's members, the base's own inheritance done first.
void ResolveBase(lua_State* L, LuaState::Data& d, ClassSlot& s, std::unordered_set<const ClassSlot*>& done) {
    if (!s.base || done.contains(&s)) return;
    ClassSlot* b = RegisteredSlot(d, *s.base);
    if (!b)
        throw std::logic_error("cannot bind " + s.fullName + ": its base class " + s.base->name +
                               " was never registered");
    ResolveBase(L, d, *b, done);
    InheritFrom(L, d, &s, *b);
    done.insert(&s);
}

}  // namespace

void DeclareBase(lua_State* L, ClassSlot* s, const ClassInfo& base) {
    LuaState::Data& d = CheckedData(L);
    s->base = &base;
    if (ClassSlot* b = RegisteredSlot(d, base)) InheritFrom(L, d, s, *b);
}

const std::string& FullName(const ClassSlot* slot) {
    return slot->fullName;
}

namespace {

// The Lua halves of the direct reads, made around the ffi module while no script has run yet. The
// module is taken the way require takes it, so a later require (before the scripts lose it) answers
// the same one.
void OpenDirectReads([[maybe_unused]] lua_State* L, [[maybe_unused]] LuaState::Data& d) {
#if defined(LUAJIT_VERSION)
    const int top = lua_gettop(L);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "ffi");
    if (!lua_isfunction(L, -2) || lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1)) {
        lua_settop(L, top);
        return;  // no FFI here: every property keeps its bound getter
    }
    // The state keeps the module itself: once the scripts lose every other way to it, a module nothing
    // refers to would be collected while the runtime's own FFI data still points into it.
    lua_pushvalue(L, -1);
    d.ffi = luaL_ref(L, LUA_REGISTRYINDEX);
    if (luaL_loadbuffer(L, kDirectGettersScript.data(), kDirectGettersScript.size(), "=binder") != 0) {
        std::string text = ErrorText(L, -1);
        lua_settop(L, top);
        throw LuaException("the binding layer's direct reads do not load: " + text);
    }
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        std::string text = ErrorText(L, -1);
        lua_settop(L, top);
        throw LuaException("the binding layer's direct reads do not load: " + text);
    }
    d.directFactories = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
#endif
}

}  // namespace

void OpenClassMachinery(lua_State* L, LuaState::Data& d) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    d.cache = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_pushcfunction(L, OverloadsGc);
    lua_setfield(L, -2, "__gc");
    d.overloadsMeta = luaL_ref(L, LUA_REGISTRYINDEX);

    if (luaL_loadbuffer(L, kFactoriesScript.data(), kFactoriesScript.size(), "=binder") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        std::string text = ErrorText(L, -1);
        lua_pop(L, 1);
        throw LuaException("the binding layer's lookups do not load: " + text);
    }
    d.factories = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    d.known = luaL_ref(L, LUA_REGISTRYINDEX);
    OpenDirectReads(L, d);
}

// With a getter factory and its first `args` arguments on the stack: hands it the property's ordinary
// getter (from `table`) as the last argument, and puts the getter it makes in that getter's place.
static void WrapGetter(lua_State* L, ClassSlot* s, int table, std::string_view name, int args, int top) {
    PushRef(L, table);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        throw std::logic_error("cannot read " + s->fullName + "." + std::string(name) +
                               " directly: it has no getter");
    }
    lua_call(L, args + 1, 1);
    PushRef(L, table);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_settop(L, top);
}

void SetDirect(lua_State* L, ClassSlot* s, bool isStatic, std::string_view name, const char* factory,
               void* thunk, std::unique_ptr<DirectHolder> holder) {
    LuaState::Data& d = CheckedData(L);
    if (d.directFactories == LUA_NOREF || !d.directReads) return;
    const int table = isStatic ? s->staticGetters : s->getters;
    const int top = lua_gettop(L);
    PushRef(L, d.directFactories);
    lua_getfield(L, -1, isStatic ? (std::string("static") + factory).c_str() : factory);
    lua_remove(L, -2);
    if (!isStatic) PushRef(L, d.known);
    lua_pushlightuserdata(L, thunk);
    lua_pushlightuserdata(L, holder.get());
    WrapGetter(L, s, table, name, isStatic ? 2 : 3, top);
    if (!isStatic) s->direct = true;
    d.directHolders.push_back(std::move(holder));
}

void SetDirectCell(lua_State* L, ClassSlot* s, std::string_view name, const char* ctype, const void* cell) {
    LuaState::Data& d = CheckedData(L);
    if (d.directFactories == LUA_NOREF || !d.directReads) return;
    const int top = lua_gettop(L);
    PushRef(L, d.directFactories);
    lua_getfield(L, -1, "staticcell");
    lua_remove(L, -2);
    lua_pushstring(L, ctype);
    lua_pushlightuserdata(L, const_cast<void*>(cell));
    WrapGetter(L, s, s->staticGetters, name, 2, top);
}

bool DirectReadsOn(lua_State* L) {
    LuaState::Data& d = CheckedData(L);
    return d.directFactories != LUA_NOREF && d.directReads;
}

}  // namespace detail

void Binder::DirectReads(bool on) {
    detail::CheckedData(m_L).directReads = on;
}

void Binder::Finish() {
    LuaState::Data& d = detail::CheckedData(m_L);
    std::unordered_set<const detail::ClassSlot*> done;
    for (const auto& [info, slot] : d.slots)
        detail::ResolveBase(m_L, d, *slot, done);
    std::vector<detail::PendingAlias> aliases = std::exchange(d.pendingAliases, {});
    for (const detail::PendingAlias& a : aliases) {
        if (!PushAliased(m_L, a.fromModule, a.fromName)) {
            throw std::logic_error("cannot bind " + detail::FullNameOf(a.module, a.name) + ": " +
                                   detail::FullNameOf(a.fromModule, a.fromName) +
                                   ", which it is a second name of, was never registered");
        }
        detail::SetModuleField(m_L, a.module, a.name);
    }
}

}  // namespace Engine::Lua
