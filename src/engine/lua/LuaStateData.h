#pragma once

// What a LuaState keeps beside its lua_State, shared by the runtime and the class machinery. Only the
// binding layer's own sources include this.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/lua/DirectGetter.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"

namespace Engine::Lua {

namespace detail {

inline char kDataKey;  // registry[&kDataKey] = the state's Data

// A class's tables in one state (registry references).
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
    int constants = LUA_NOREF;
    bool getterIndex = false;         // the objects' __index is the lookup function (else the methods table)
    bool registered = false;          // named by Binder::Class (a class only pushed has a slot too)
    bool direct = false;              // it or a base has direct getters: its boxes go into Data::known
    const ClassInfo* base = nullptr;  // the base named in this state, whose members it takes
    // What the reference shows: the members in the order registered, and the class's description.
    std::vector<MemberRecord> members;
    std::string doc;
};

// A second name given before the class it names was registered: made when the binding finishes.
struct PendingAlias {
    std::string module, name, fromModule, fromName;
};

}  // namespace detail

struct LuaState::Data {
    LuaState* owner = nullptr;
    std::shared_ptr<detail::StateLink> link = std::make_shared<detail::StateLink>();
    std::map<const detail::ClassInfo*, std::unique_ptr<detail::ClassSlot>> slots;
    std::vector<std::unique_ptr<detail::ClassSlot>> libraries;
    std::vector<std::unique_ptr<detail::ClassInfo>> libraryInfos;
    std::unordered_map<std::type_index, detail::ClassSlot*> byType;
    std::vector<detail::PendingAlias> pendingAliases;
    std::vector<detail::PendingAlias> aliases;    // every second name given, for the reference
    std::vector<detail::MemberRecord> functions;  // functions stored under a module, by full name
    int cache = LUA_NOREF;                        // weak-valued: identity -> userdata
    int factories = LUA_NOREF;                    // the lookup factories
    int overloadsMeta = LUA_NOREF;
    int handler = LUA_NOREF;
    // Direct reads (DirectGetter.h): the Lua halves' factories (LuaJIT only), the weak-keyed set of
    // the boxes they may hand to a native half, and what the native halves are called with.
    int directFactories = LUA_NOREF;
    int ffi = LUA_NOREF;
    int known = LUA_NOREF;
    bool directReads = true;
    std::vector<std::unique_ptr<detail::DirectHolder>> directHolders;
    std::string lastTraceback;

    LuaState::Reader reader;
    std::function<std::string(const std::string&)> missDetail;
    LuaState::TextSink print;
    LuaState::TextSink miss;
};

namespace detail {

inline LuaState::Data* DataOf(lua_State* L) {
    lua_pushlightuserdata(L, &kDataKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* d = static_cast<LuaState::Data*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return d;
}

inline LuaState::Data& CheckedData(lua_State* L) {
    LuaState::Data* d = DataOf(L);
    if (!d) throw std::logic_error("this Lua state was not made by Engine::Lua::LuaState");
    return *d;
}

// Makes what the class machinery keeps in a new state's registry: the object cache, the metatable of
// the overload sets and the lookup factories. Throws LuaException when the factories do not load.
void OpenClassMachinery(lua_State* L, LuaState::Data& d);

}  // namespace detail

}  // namespace Engine::Lua
