/*
 * Maps a component's name or C++ class to its ComponentType. Registration builds an entry and
 * hands it to Add, which checks both indexes before storing it; the two Find overloads read the
 * same indexes. m_types owns the entries and the maps hold plain pointers to them, so all three
 * must change together.
 */
#include "engine/core/ComponentRegistry.h"

#include <stdexcept>

#include "engine/core/RectTransform.h"
#include "engine/core/Services.h"
#include "engine/core/Transform.h"

namespace Engine {

// The component types are the program's own table, not state: a world reset keeps them (a test that
// registers its own types resets this alone).
ComponentRegistry& ComponentRegistry::instance() {
    return Services::Get<ComponentRegistry>([] { return new ComponentRegistry(); }, nullptr,
                                            Services::Lifetime::Process);
}

ComponentRegistry::ComponentRegistry() {
    // Works on this object directly: RegisterComponent would call instance(), which is still
    // constructing it.
    RegisterBuiltIns();
}

void ComponentRegistry::RegisterBuiltIns() {
    // A template's "transform" and "rect" are read with these tables.
    FieldTable<Transform> transform;
    transform.Add("position", &Transform::SetLocalPosition)
        .Add("rotation", &Transform::SetLocalRotation)
        .Add("scale", &Transform::SetLocalScale);
    Register<Transform>("Transform", transform);
    FieldTable<RectTransform> rect;
    // This table starts empty and takes nothing from the one above, so the Transform setters are
    // listed again.
    rect.Add("anchorMin", &RectTransform::SetAnchorMin)
        .Add("anchorMax", &RectTransform::SetAnchorMax)
        .Add("pivot", &RectTransform::SetPivot)
        .Add("sizeDelta", &RectTransform::SetSizeDelta)
        .Add("anchoredPosition", &RectTransform::SetAnchoredPosition)
        .Add("position", &Transform::SetLocalPosition)
        .Add("rotation", &Transform::SetLocalRotation)
        .Add("scale", &Transform::SetLocalScale);
    Register<RectTransform>("RectTransform", rect);
}

void ComponentRegistry::ResetForTests() {
    ComponentRegistry& r = instance();
    // Destroys the entries, so every ComponentType pointer or reference handed out earlier dangles
    // from here on.
    r.m_types.clear();
    r.m_byName.clear();
    r.m_byType.clear();
    r.RegisterBuiltIns();
}

const ComponentType& ComponentRegistry::Add(std::unique_ptr<ComponentType> type) {
    auto byName = m_byName.find(type->name());
    auto byType = m_byType.find(type->type());
    // A repeat keeps the first entry, fields included, and discards the new one. The conflict
    // checks below throw before any container changes, so a refused registration leaves the table
    // as it was.
    if (byName != m_byName.end() && byName->second->type() == type->type()) return *byName->second;
    if (byName != m_byName.end())
        throw std::logic_error("the component name \"" + type->name() + "\" is taken by another class");
    if (byType != m_byType.end())
        throw std::logic_error("the class of \"" + type->name() + "\" is registered already as \"" +
                               byType->second->name() + "\"");
    // Taken before the move empties `type`; the entry stays at this heap address however m_types
    // grows.
    const ComponentType* raw = type.get();
    m_byName.emplace(raw->name(), raw);
    m_byType.emplace(raw->type(), raw);
    m_types.push_back(std::move(type));
    return *raw;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = m_byName.find(std::string(name));
    return it == m_byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::types() const {
    std::vector<const ComponentType*> out;
    for (const auto& t : m_types)
        out.push_back(t.get());
    return out;
}

}  // namespace Engine
