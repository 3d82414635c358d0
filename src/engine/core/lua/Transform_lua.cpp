/*
 * Binds the scene hierarchy and the layout rectangle for scripts. Transform inherits the component
 * members, and RectTransform inherits Transform's, so a rectangle can also be parented, searched
 * and moved. Vectors are read by value and written through the engine's setters, so the engine
 * learns of each change.
 */
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/core/lua/Register.h"

// Positions and scales are UnityEngine.Vector3 values: reading one gives a copy, so a script changes
// a position by assigning a new value.
void Register_Transform(Engine::Lua::Binder& b) {
    using Engine::Transform;
    using Engine::Vector3;
    // Assigning parent does the same as SetParent with one argument, so the engine's default for
    // worldPositionStays applies; a script that wants to choose must call the two-argument form.
    // The position setters need a whole vector: t.position.x = 5 alters only the copy just read,
    // while p = t.position; p.x = 5; t.position = p moves the object.
    b.Class<Transform>("UnityEngine", "Transform")
        .Base<Engine::Component>()
        .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p); })
        .Method(
            "SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
            [](Transform& t, Transform* p, bool worldPositionStays) { t.SetParent(p, worldPositionStays); })
        .Property("childCount", &Transform::childCount)
        .Method("GetChild",
                [](const Transform& t, int index) {
                    // Indices start at 0, unlike Lua's own sequences: with three children 0, 1 and
                    // 2 are valid, while -1 and 3 throw. The test comes first so that GetChild is
                    // reached only with an index in range.
                    if (index < 0 || index >= t.childCount())
                        throw std::out_of_range("Transform child out of bounds: " + std::to_string(index));
                    return t.GetChild(index);
                })
        .Method("Find", [](const Transform& t, const std::string& path) { return t.Find(path); })
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Property(
            "localPosition", [](const Transform& t) { return t.localPosition(); },
            [](Transform& t, const Vector3& v) { t.SetLocalPosition(v); })
        .Property("localScale", &Transform::localScale,
                  [](Transform& t, const Vector3& v) { t.SetLocalScale(v); })
        .Property("position", &Transform::position, [](Transform& t, const Vector3& v) { t.SetPosition(v); });
}

// The rectangle's properties are Vector2 values with the same copy rule as Transform's: change a
// component on a copy, then assign the whole vector back.
void Register_RectTransform(Engine::Lua::Binder& b) {
    using Engine::RectTransform;
    using Engine::Vector2;
    // Each setter is wrapped in a lambda that takes the vector by const reference and calls the
    // matching engine setter.
    b.Class<RectTransform>("UnityEngine", "RectTransform")
        .Base<Engine::Transform>()
        .Property("anchorMin", &RectTransform::anchorMin,
                  [](RectTransform& t, const Vector2& v) { t.SetAnchorMin(v); })
        .Property("anchorMax", &RectTransform::anchorMax,
                  [](RectTransform& t, const Vector2& v) { t.SetAnchorMax(v); })
        .Property("pivot", &RectTransform::pivot, [](RectTransform& t, const Vector2& v) { t.SetPivot(v); })
        .Property("anchoredPosition", &RectTransform::anchoredPosition,
                  [](RectTransform& t, const Vector2& v) { t.SetAnchoredPosition(v); })
        .Property("sizeDelta", &RectTransform::sizeDelta,
                  [](RectTransform& t, const Vector2& v) { t.SetSizeDelta(v); })
        .Property("offsetMin", &RectTransform::offsetMin,
                  [](RectTransform& t, const Vector2& v) { t.SetOffsetMin(v); })
        .Property("offsetMax", &RectTransform::offsetMax,
                  [](RectTransform& t, const Vector2& v) { t.SetOffsetMax(v); })
        .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors);
}
