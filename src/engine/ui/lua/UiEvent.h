#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/Listeners.h"
#include "engine/core/Object.h"
#include "engine/lua/LuaFunction.h"

namespace Engine::Lua {

// A control's event as the scripts hold it (button.onClick, toggle.onValueChanged): it names the
// control, not the listener list, so a handle kept past the control's end raises instead of touching
// freed memory.
template <class Sig>
struct UiEvent {
    Ref<Object> owner;
    std::function<Listeners<Sig>*()> list;

    Listeners<Sig>& Get() const {
        Listeners<Sig>* l = owner ? list() : nullptr;
        if (!l) throw MissingReferenceError("The control of this event has been destroyed.");
        return *l;
    }
};

template <class C, class Sig>
UiEvent<Sig> EventOf(C* control, Listeners<Sig>& (C::*get)()) {
    Ref<C> ref(control);
    return UiEvent<Sig>{Ref<Object>(control), [ref, get]() -> Listeners<Sig>* {
                            C* c = ref.get();
                            return c ? &(c->*get)() : nullptr;
                        }};
}

}  // namespace Engine::Lua
