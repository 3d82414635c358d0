/*
 * Exposes DelayCallMgr to Lua scripts, wrapping each Lua function in a native callback that is
 * checked once when the call is scheduled and again when it comes due.
 */
#include <stdexcept>

#include "engine/lua/LuaFunction.h"
#include "runtime/DelayCallMgr.h"
#include "runtime/lua/Register.h"

namespace {

// A delayed call needs something to call: nil fits a function argument, so it is refused here.
std::function<void()> Action(const Engine::Lua::LuaFunction& fn) {
    if (!fn.valid()) throw std::invalid_argument("invalid arguments to method: DelayCallMgr.Call");
    return [fn] {
        // By the time the delay ends the function may no longer be valid; the call is then skipped
        // silently.
        if (fn.valid()) fn.Invoke();
    };
}

}  // namespace

void Register_DelayCallMgr(Engine::Lua::Binder& b) {
    using Engine::Lua::LuaFunction;
    b.Class<DelayCallMgr>("", "DelayCallMgr")
        .Doc("Calls a function after a delay in seconds, optionally under a tag that can cancel it.")
        .Base<Engine::Behaviour>()
        .StaticProperty("instance", &DelayCallMgr::instance)
        .Overloads(
            "Call", [](DelayCallMgr& self, float delay, LuaFunction fn) { self.Call(delay, Action(fn)); },
            [](DelayCallMgr& self, const std::string& tag, float delay, LuaFunction fn) {
                // Action runs before self.Call is entered, so a nil function throws with nothing
                // scheduled under the tag.
                self.Call(tag, delay, Action(fn));
            })
        .Args({"delay", "fn"})
        .Args({"tag", "delay", "fn"})
        .Method("Cancel", &DelayCallMgr::Cancel)
        .Args({"tag"})
        .Method("Clear", &DelayCallMgr::Clear);
}
