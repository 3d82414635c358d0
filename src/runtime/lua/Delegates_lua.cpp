#include <stdexcept>
#include <string>
#include <variant>

#include "engine/lua/LuaFunction.h"
#include "runtime/lua/Register.h"

namespace {

using Engine::Lua::LuaFunction;

// The callback kinds native members take, under the names of their delegate types. A Lua function is
// accepted wherever a callback is expected, so a delegate made here is that function itself: making
// one only checks that it is one. System.Action_int(fn) and System.Action_int.New(fn) both work.
void RegisterDelegate(Engine::Lua::Binder& b, const char* module, const char* name) {
    const std::string ctor = std::string("invalid arguments to ctor method: ") + module + "." + name + ".New";
    auto make = [ctor](Engine::Lua::Value fn) {
        const LuaFunction* f = std::get_if<LuaFunction>(&fn);
        if (!f || !f->valid()) throw std::invalid_argument(ctor);
        return *f;
    };
    b.Library(module, name)
        .Static("New", make, [ctor]() -> LuaFunction { throw std::invalid_argument(ctor); })
        .ClassMeta("__call",
                   [make](Engine::Lua::Value, Engine::Lua::Value fn) { return make(std::move(fn)); });
}

}  // namespace

void Register_Delegates(Engine::Lua::Binder& b) {
    // In the registration's order: no arguments; a predicate on an int; an int; a comparison of two
    // ints; a bool; a string; no arguments giving a bool; an asynchronous operation; a scene object; a
    // float; a text-mesh text's layout; a message name and its value.
    for (const char* name :
         {"Action", "Predicate_int", "Action_int", "Comparison_int", "Action_bool", "Action_string",
          "Func_bool", "Action_UnityEngine_AsyncOperation", "Action_UnityEngine_GameObject", "Action_float",
          "Action_TMPro_TMP_TextInfo", "Action_string_SpObject"})
        RegisterDelegate(b, "System", name);
    // The interface events' and the tweens' callbacks.
    for (const char* name : {"UnityAction", "UnityAction_string", "UnityAction_float"})
        RegisterDelegate(b, "UnityEngine.Events", name);
    for (const char* name : {"TweenCallback", "TweenCallback_float"})
        RegisterDelegate(b, "DG.Tweening", name);
}
