#pragma once

// Native objects in Lua: what the binding layer knows of each native class, and the userdata that
// stands for one object.

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/core/Object.h"
#include "engine/lua/LuaApi.h"

namespace Engine::Lua::detail {

// What the binding layer knows of one native class. One per C++ type, shared by every state.
struct ClassInfo {
    std::string name;  // the Lua name once registered (e.g. "Hollin.ByteBuffer"), else the C++ name
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;                // this class's pointer to the base's pointer
    Engine::Object* (*asObject)(void*) = nullptr;    // set for engine objects
    void* (*fromObject)(Engine::Object*) = nullptr;  // dynamic cast from the engine's base object
    void (*destroy)(void*) = nullptr;                // deletes an object Lua owns
    std::string (*toString)(void*) = nullptr;        // the object's own text form, when it has one
    const std::type_info* type = nullptr;
};

std::string Demangle(const char* name);

template <class T>
ClassInfo& ClassOf() {
    static ClassInfo info = [] {
        ClassInfo c;
        c.name = Demangle(typeid(T).name());
        c.type = &typeid(T);
        if constexpr (std::is_base_of_v<Engine::Object, T>) {
            c.asObject = [](void* p) -> Engine::Object* { return static_cast<T*>(p); };
            c.fromObject = [](Engine::Object* o) -> void* { return dynamic_cast<T*>(o); };
        } else if constexpr (std::is_destructible_v<T>) {
            c.destroy = [](void* p) { delete static_cast<T*>(p); };
        }
        if constexpr (requires(T & t) {
                          { t.ToString() } -> std::convertible_to<std::string>;
                      }) {
            c.toString = [](void* p) -> std::string { return static_cast<T*>(p)->ToString(); };
        }
        return c;
    }();
    return info;
}

// The userdata standing for one native object.
struct Box {
    void* ptr;
    const ClassInfo* cls;
    std::shared_ptr<Engine::detail::Lifeline> life;  // engine objects: cleared when destroyed
    std::shared_ptr<void> keep;                      // shared objects: kept alive by the userdata
    bool owned;
    // Set by the finaliser, which lets go of the object. Lua can still reach such a box (a finaliser of
    // its own may keep it); from then on it reads as a destroyed object.
    bool finalised = false;

    bool dead() const { return finalised || (life && life->object == nullptr); }
};

// Pushes a native object: the one userdata that stands for it while it lives (nil for a null or
// destroyed engine object). `owned`: Lua deletes the object when the userdata is collected.
void PushObject(lua_State* L, void* p, const ClassInfo& cls, bool owned, std::shared_ptr<void> keep = {});
// The object at idx as a pointer of class `cls`: nullptr for nil and for a destroyed engine object
// (`dead` tells them apart). `ok` is false when the value is not such an object.
void* ToObject(lua_State* L, int idx, const ClassInfo& cls, bool& ok, bool& dead);
// Whether the value at idx is an object of class `cls` (or of a class derived from it).
bool IsObject(lua_State* L, int idx, const ClassInfo& cls);
// The engine object a value holds, whatever its registered class: null for anything else, and for an
// object already destroyed (then `dead` is set).
Engine::Object* ToEngineObject(lua_State* L, int idx, bool& dead);

}  // namespace Engine::Lua::detail
