#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/ComponentFields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Engine {

// A component class known by name: how to add one to a game object and which fields it publishes.
class ComponentType {
public:
    const std::string& name() const { return m_name; }
    std::type_index type() const { return m_type; }
    const FieldTable<Component>& fields() const { return m_fields; }
    // The transforms are known (references may name them) but come with their game object.
    bool addable() const { return m_add != nullptr; }
    Component* AddTo(GameObject& go) const { return m_add(go); }

    // Whether the class is T or derives from it.
    template <class T>
    bool Is() const {
        try {
            m_throwPointer();
        } catch (T*) {
            return true;
        } catch (...) {
        }
        return false;
    }

private:
    friend class ComponentRegistry;
    ComponentType(std::string name, std::type_index type) : m_name(std::move(name)), m_type(type) {}

    std::string m_name;
    std::type_index m_type;
    FieldTable<Component> m_fields;
    Component* (*m_add)(GameObject&) = nullptr;
    // Throws a null pointer of the class, so Is<T> can ask the language about base classes.
    void (*m_throwPointer)() = nullptr;
};

// The component classes that can be named in templates (and by scripts and tools). Registering is
// one line per class:
//
//     Engine::RegisterComponent<Label>("Label");
//
// where Label may publish its fields with `static void Fields(Engine::FieldTable<Label>& f)`.
// Registering the same class under the same name again does nothing.
class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    template <class T>
    const ComponentType& Register(std::string name) {
        FieldTable<T> table;
        if constexpr (detail::HasFieldTable<T>) T::Fields(table);
        return Register<T>(std::move(name), table);
    }
    // With a table given from outside the class (for classes that cannot publish their own).
    template <class T>
    const ComponentType& Register(std::string name, const FieldTable<T>& table) {
        static_assert(std::is_base_of_v<Component, T>, "only components are registered");
        auto type = std::unique_ptr<ComponentType>(new ComponentType(std::move(name), typeid(T)));
        type->m_fields = table.template As<Component>();
        if constexpr (!std::is_base_of_v<Transform, T>) {
            type->m_add = [](GameObject& go) -> Component* { return go.AddComponent<T>(); };
        }
        type->m_throwPointer = [] { throw static_cast<T*>(nullptr); };
        return Add(std::move(type));
    }

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    std::vector<const ComponentType*> types() const;

    // Test-only: forgets every class but the engine's own.
    static void ResetForTests();

private:
    ComponentRegistry();
    const ComponentType& Add(std::unique_ptr<ComponentType> type);
    void RegisterBuiltIns();

    std::vector<std::unique_ptr<ComponentType>> m_types;
    std::unordered_map<std::string, const ComponentType*> m_byName;
    std::unordered_map<std::type_index, const ComponentType*> m_byType;
};

template <class T>
const ComponentType& RegisterComponent(std::string name) {
    return ComponentRegistry::instance().Register<T>(std::move(name));
}

template <class T>
const ReferenceWanted& FieldCodec<Ref<T>>::Wanted() {
    static const ReferenceWanted wanted = [] {
        ReferenceWanted w;
        w.gameObject = std::is_base_of_v<T, GameObject>;
        if constexpr (std::is_base_of_v<T, Component> || std::is_base_of_v<Component, T>) {
            w.component = [](const ComponentType& type) { return type.Is<T>(); };
        }
        if constexpr (std::is_same_v<T, Object>) {
            w.typeName = "an object or a component";
        } else if constexpr (std::is_same_v<T, GameObject>) {
            w.typeName = "a game object";
        } else if (const ComponentType* known = ComponentRegistry::instance().Find(typeid(T))) {
            w.typeName = known->name();
        } else {
            w.typeName = "a component";
        }
        return w;
    }();
    return wanted;
}

}  // namespace Engine
