#include <functional>
#include <stdexcept>
#include <string>

#include "engine/ui/lua/Register.h"
#include "engine/ui/lua/UiEvent.h"

namespace {

using Engine::Lua::LuaFunction;
using Engine::Lua::UiEvent;

// AddListener needs a function: nil fits a function argument, so it is refused here.
LuaFunction Needed(LuaFunction fn, const std::string& cls, const char* method) {
    if (!fn.valid()) throw std::invalid_argument("invalid arguments to method: " + cls + "." + method);
    return fn;
}

// The listener a script added: it keeps the Lua function so RemoveListener can find it again.
template <class... A>
struct LuaListener {
    LuaFunction fn;
    void operator()(A... a) const {
        if (fn.valid()) fn.Invoke(a...);
    }
};

template <class... A>
void RegisterEvent(Engine::Lua::Binder& b, const char* name) {
    using E = UiEvent<void(A...)>;
    using L = LuaListener<A...>;
    const std::string full = std::string("UnityEngine.Events.") + name;
    b.Class<E>("UnityEngine.Events", name)
        .Method("AddListener",
                [full](const E& e, LuaFunction fn) {
                    e.Get().Add(L{Needed(std::move(fn), full, "AddListener")});
                })
        // The first listener added with this very function goes; a function never added changes nothing.
        .Method("RemoveListener",
                [full](const E& e, LuaFunction fn) {
                    const LuaFunction target = Needed(std::move(fn), full, "RemoveListener");
                    e.Get().RemoveFirst([&target](const std::function<void(A...)>& f) {
                        const L* l = f.template target<L>();
                        return l && l->fn == target;
                    });
                })
        .Method("RemoveAllListeners", [](const E& e) { e.Get().Clear(); })
        .Method("Invoke", [](const E& e, A... a) { e.Get().Invoke(a...); });
}

}  // namespace

void Register_UiEvents(Engine::Lua::Binder& b) {
    // The interface components' behaviour base is the engine's behaviour; the events' common base has
    // no members of its own here (each event class has them all).
    b.Alias("UnityEngine.EventSystems", "UIBehaviour", "UnityEngine", "Behaviour");
    b.Library("UnityEngine.Events", "UnityEventBase");
    RegisterEvent<>(b, "UnityEvent");
    RegisterEvent<bool>(b, "UnityEvent_bool");
    RegisterEvent<int>(b, "UnityEvent_int");
    RegisterEvent<float>(b, "UnityEvent_float");
    RegisterEvent<const std::string&>(b, "UnityEvent_string");
}
