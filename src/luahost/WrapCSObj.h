#pragma once

#include <string_view>

#include "engine/core/ComponentFields.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Object.h"
#include "engine/lua/LuaState.h"

namespace Hollin {

// Lets a script read any published field of a native object by name: Hollin.WrapCSObj(obj) wraps it,
// and w.name reads the field's current value (the same field tables templates are read with), nil
// for a name the object does not publish. Reading only.
class WrapCSObj {
public:
    explicit WrapCSObj(Engine::Object* object);

    // The value of the named field; nothing for a name the object does not publish, or once the
    // object is gone.
    Engine::FieldValue Get(std::string_view name) const;

    // Registers Hollin.WrapCSObj in the state (after the other classes).
    static void Register(Engine::Lua::LuaState& state);

    Engine::Ref<Engine::Object> obj;
    const Engine::ComponentType* type = nullptr;  // the object's registered type, taken when wrapped
};

}  // namespace Hollin
