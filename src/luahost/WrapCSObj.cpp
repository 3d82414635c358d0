/*
 * Turns w.name in a script into a read of the native object. The constructor looks up the
 * registered type of the object's dynamic class once; each read then goes through Get, which
 * yields a variant, and PushValue makes one Lua value of it. The object is held through a Ref, so
 * a read after it is gone gives nil instead of an error. Wrong arguments, in contrast, raise a Lua
 * error in either entry point.
 */
#include "luahost/WrapCSObj.h"

#include <typeindex>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/LuaApi.h"

namespace Hollin {

WrapCSObj::WrapCSObj(Engine::Object* object) : obj(object) {
    if (object) type = Engine::ComponentRegistry::instance().Find(std::type_index(typeid(*object)));
}

Engine::FieldValue WrapCSObj::Get(std::string_view name) const {
    Engine::Object* o = obj.get();
    if (!o) return std::monostate{};
    // Answered before the object's kind is looked at, so a published field also called "name" is
    // never reached.
    if (name == "name") return o->name();
    if (auto* go = dynamic_cast<Engine::GameObject*>(o)) {
        if (name == "activeSelf") return go->activeSelf();
        if (name == "activeInHierarchy") return go->activeInHierarchy();
        // A game object has no field table to search, so the lookup ends here.
        return std::monostate{};
    }
    // Taken from the accessor, ahead of the field table. A component that is not a Behaviour goes
    // on to its table with this name too.
    if (auto* b = dynamic_cast<Engine::Behaviour*>(o); b && name == "enabled") return b->enabled();
    auto* component = dynamic_cast<Engine::Component*>(o);
    if (!component || !type) return std::monostate{};
    const int index = type->fields().IndexOf(name);
    if (index < 0) return std::monostate{};
    const auto& entry = type->fields().entries()[static_cast<size_t>(index)];
    return entry.get ? entry.get(*component) : Engine::FieldValue{};
}

namespace {

void PushValue(lua_State* L, const Engine::FieldValue& v) {
    struct Push {
        lua_State* L;
        void operator()(std::monostate) const { lua_pushnil(L); }
        void operator()(bool b) const { lua_pushboolean(L, b); }
        void operator()(double d) const { lua_pushnumber(L, d); }
        void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
        void operator()(const std::vector<double>& list) const {
            lua_createtable(L, static_cast<int>(list.size()), 0);
            for (size_t i = 0; i < list.size(); ++i) {
                lua_pushnumber(L, list[i]);
                // Lua arrays start at 1, so {5, 7} becomes t[1] = 5 and t[2] = 7. The call pops
                // the number, which leaves the table on top for the next round.
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
        }
        void operator()(Engine::Object* o) const { Engine::Lua::detail::Push(L, o); }
    };
    std::visit(Push{L}, v);
}

// Hollin.WrapCSObj(obj): exactly the class and one engine object.
int Wrap(lua_State* L) {
    bool dead = false;
    Engine::Object* object = lua_gettop(L) == 2 ? Engine::Lua::detail::ToEngineObject(L, 2, dead) : nullptr;
    if (!object) return luaL_error(L, "invalid arguments to ctor method: Hollin.WrapCSObj.New");
    Engine::Lua::detail::Push(L, Engine::Lua::Owned<WrapCSObj>{new WrapCSObj(object)});
    return 1;
}

// w.name: exactly the wrapper and a name.
int Index(lua_State* L) {
    // lua_type is used because lua_isstring also accepts numbers: w[1] is an error here, not a
    // nil.
    if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TSTRING)
        return luaL_error(L, "invalid arguments to method: Hollin.WrapCSObj.__index");
    bool ok = false, dead = false;
    auto* w = static_cast<WrapCSObj*>(
        Engine::Lua::detail::ToObject(L, 1, Engine::Lua::detail::ClassOf<WrapCSObj>(), ok, dead));
    if (!ok || !w) return luaL_error(L, "invalid arguments to method: Hollin.WrapCSObj.__index");
    size_t n = 0;
    const char* key = lua_tolstring(L, 2, &n);
    PushValue(L, w->Get(std::string_view(key, n)));
    return 1;
}

}  // namespace

void WrapCSObj::Register(Engine::Lua::LuaState& state) {
    state.binder()
        .Class<WrapCSObj>("Hollin", "WrapCSObj")
        .RawMeta("__call", &Wrap, true)
        .RawMeta("__index", &Index);
}

}  // namespace Hollin
