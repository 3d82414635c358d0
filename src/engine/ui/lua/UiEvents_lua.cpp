#include <string>

#include "engine/ui/lua/Register.h"
#include "engine/ui/lua/UiEvent.h"

namespace {

using Engine::Lua::LuaFunction;
using Engine::Lua::UiEvent;

// AddListener needs a function: nil fits a function argument, so it is refused here.
LuaFunction Needed(LuaFunction fn, const std::string& cls) {
    if (!fn.valid()) throw std::invalid_argument("invalid arguments to method: " + cls + ".AddListener");
    return fn;
}

template <class... A>
void RegisterEvent(Engine::Lua::Binder& b, const char* name) {
    using E = UiEvent<void(A...)>;
    const std::string full = std::string("UnityEngine.Events.") + name;
    b.Class<E>("UnityEngine.Events", name)
        .Method("AddListener",
                [full](const E& e, LuaFunction fn) {
                    e.Get().Add([f = Needed(std::move(fn), full)](A... a) {
                        if (f.valid()) f.Invoke(a...);
                    });
                })
        .Method("RemoveAllListeners", [](const E& e) { e.Get().Clear(); })
        .Method("Invoke", [](const E& e, A... a) { e.Get().Invoke(a...); });
}

}  // namespace

void Register_UiEvents(Engine::Lua::Binder& b) {
    RegisterEvent<>(b, "UnityEvent");
    RegisterEvent<bool>(b, "UnityEvent_bool");
    RegisterEvent<int>(b, "UnityEvent_int");
    RegisterEvent<float>(b, "UnityEvent_float");
    RegisterEvent<const std::string&>(b, "UnityEvent_string");
}
