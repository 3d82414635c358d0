#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/lua/Register.h"

// The engine's base object and the component bases every component class of the scripts inherits.
// Destroy takes effect at the end of the frame; nil (or an object already gone) is nothing to destroy.
void Register_Object(Engine::Lua::Binder& b) {
    using Engine::Object;
    b.Class<Object>("UnityEngine", "Object")
        .Property(
            "name", [](const Object& o) { return o.name(); },
            [](Object& o, std::string n) { o.SetName(std::move(n)); })
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Static(
            "Destroy",
            [](Object* o) {
                if (o) Object::Destroy(o);
            },
            [](Object* o, float delay) {
                if (o) Object::Destroy(o, delay);
            })
        .Static("DestroyImmediate", [](Object* o) {
            if (o) Object::DestroyImmediate(o);
        });
}

void Register_Component(Engine::Lua::Binder& b) {
    using Engine::Component;
    b.Class<Component>("UnityEngine", "Component")
        .Base<Engine::Object>()
        .Property("gameObject", &Component::gameObject)
        .Property("transform", &Component::transform);
}

void Register_Behaviour(Engine::Lua::Binder& b) {
    using Engine::Behaviour;
    b.Class<Behaviour>("UnityEngine", "Behaviour")
        .Base<Engine::Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
}
