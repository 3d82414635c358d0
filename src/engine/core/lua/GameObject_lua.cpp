/*
 * Gives Lua scripts the scene's objects as UnityEngine.GameObject: creating them, switching them
 * on and off, finding them and reaching their components. Scripts pass component types as strings,
 * and both GetComponent and AddComponent first resolve the string through the component registry.
 * An unknown name therefore throws std::invalid_argument in either call, while a known type the
 * object lacks is an ordinary nil from GetComponent.
 */
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/lua/Register.h"

namespace {

// Components are named by their registered type name ("Button", "PrefabBinder"); the exact type
// matches, as the registry knows no other.
const Engine::ComponentType& TypeNamed(const std::string& name) {
    const Engine::ComponentType* t = Engine::ComponentRegistry::instance().Find(name);
    if (!t) throw std::invalid_argument("no component type named \"" + name + "\"");
    return *t;
}

// Resolves the name once, then walks the components in their stored order and returns the first
// live match. The name is checked even when the object has no components.
Engine::Component* FindComponent(const Engine::GameObject& go, const std::string& name) {
    const Engine::ComponentType& t = TypeNamed(name);
    for (const auto& c : go.components()) {
        // A destroyed component can still be in the list; skipping it lets a later live one of the
        // same type be found.
        if (c->destroyed()) continue;
        const Engine::Component& component = *c;
        // typeid on the reference gives the object's dynamic type. Entries are compared by
        // address, so both registry lookups must return the same ComponentType object for a type.
        if (Engine::ComponentRegistry::instance().Find(std::type_index(typeid(component))) == &t)
            return c.get();
    }
    return nullptr;
}

}  // namespace

void Register_GameObject(Engine::Lua::Binder& b) {
    using Engine::GameObject;
    using Engine::Lua::Owned;
    b.Class<GameObject>("UnityEngine", "GameObject")
        .Doc("An object of the scene: a name, active or not, a transform and components.")
        .Base<Engine::Object>()
        // New makes a scene object in the current scene: the engine owns it, the script gets a handle.
        .Factory([] { return GameObject::Create(); },
                 [](const std::string& name) { return GameObject::Create(name); })
        .Args({"name"})
        .Doc("A new object in the current scene (named \"New Game Object\" without a name).")
        .FastProperty<&GameObject::activeSelf>("activeSelf")
        .Doc("Whether the object itself is active.")
        .FastProperty<&GameObject::activeInHierarchy>("activeInHierarchy")
        .Doc("Whether the object and all its parents are active.")
        .Property("transform", &GameObject::transform)
        .Method("SetActive", &GameObject::SetActive)
        .Args({"value"})
        .Static("Find", [](const std::string& path) { return GameObject::Find(path); })
        .Args({"path"})
        .Doc("The active object of that name (or path) in the scene, or nil.")
        .Method("GetComponent",
                [](const GameObject& go, const std::string& type) { return FindComponent(go, type); })
        .Args({"type"})
        .Doc("The object's first component of that type name, or nil.")
        .Method("AddComponent",
                [](GameObject& go, const std::string& type) -> Engine::Component* {
                    const Engine::ComponentType& t = TypeNamed(type);
                    // Tested before AddTo, so a refused type leaves the object unchanged.
                    if (!t.addable())
                        throw std::invalid_argument("the component type \"" + type + "\" cannot be added");
                    return t.AddTo(go);
                })
        .Args({"type"})
        .Doc("Adds a component of that type name and answers it.");
}
