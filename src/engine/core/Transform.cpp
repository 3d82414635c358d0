/*
 * Keeps the parent-child tree and works out world placement from local values on demand. World
 * values are not cached: each read climbs the parent chain, so a change to a parent shows in its
 * descendants at once. Rotations add up and scales multiply per axis along that chain. Moves and
 * reorders edit the list that SiblingList picks from the current parent.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace Engine {

namespace {
// Turns x towards y and leaves z alone: (1, 0) by 90 degrees gives (0, 1), within rounding.
Vector3 Rotate(Vector3 v, float degrees) {
    if (degrees == 0) return v;
    double r = degrees * std::numbers::pi / 180.0;
    double c = std::cos(r), s = std::sin(r);
    return {static_cast<float>(v.x * c - v.y * s), static_cast<float>(v.x * s + v.y * c), v.z};
}

// An axis scaled to zero cannot be inverted; it gives 0 here instead of infinity or NaN.
float SafeDivide(float a, float b) {
    return b == 0 ? 0 : a / b;
}
}  // namespace

std::vector<Transform*>& Transform::SiblingList() const {
    return m_parent ? m_parent->m_children : gameObject()->scene()->m_roots;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent || destroyed()) return;
    // A cycle would make the upward walks in root() and rotation() endless.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        Debug::LogError("SetParent: an object cannot become a child of itself or of its own descendant");
        return;
    }
    if (parent && parent->gameObject()->scene() != gameObject()->scene()) {
        Debug::LogError("SetParent: the new parent belongs to another scene");
        return;
    }
    // World values depend on the parent chain, so they are read before the parent changes.
    Vector3 worldPosition = position();
    float worldRotation = rotation();
    Vector3 worldScale = lossyScale();
    // SiblingList follows m_parent, so the erase must come before the assignment and the push
    // after it.
    std::erase(SiblingList(), this);
    m_parent = parent;
    SiblingList().push_back(this);
    if (worldPositionStays) {
        float parentRotation = m_parent ? m_parent->rotation() : 0;
        Vector3 parentScale = m_parent ? m_parent->lossyScale() : Vector3::one();
        // World rotation 90 under a parent at 30 becomes local 60, and world scale 2 under a
        // parent scale of 4 becomes 0.5.
        m_localRotation = worldRotation - parentRotation;
        m_localScale = {SafeDivide(worldScale.x, parentScale.x), SafeDivide(worldScale.y, parentScale.y),
                        SafeDivide(worldScale.z, parentScale.z)};
        SetPosition(worldPosition);
    }
    gameObject()->RefreshActive();
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->m_parent)
        t = t->m_parent;
    return const_cast<Transform*>(t);
}

// An object counts as its own child here, and a null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->m_parent) {
        if (t == ancestor) return true;
    }
    return false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) throw std::out_of_range("Transform child out of bounds");
    return m_children[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty() && at) {
        std::size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (segment.empty()) continue;
        const Transform* next = nullptr;
        // Only the first child with a matching name is followed, without backtracking: if a second
        // "a" holds "b", "a/b" is not found.
        for (Transform* child : at->m_children) {
            if (child->name() == segment) {
                next = child;
                break;
            }
        }
        at = next;
    }
    // A path that is empty or only slashes never leaves this object and gives null.
    return at == this ? nullptr : const_cast<Transform*>(at);
}

int Transform::GetSiblingIndex() const {
    auto& list = SiblingList();
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

// The index applies after removal: moving A to 1 in [A, B, C] gives [B, A, C].
void Transform::SetSiblingIndex(int index) {
    auto& list = SiblingList();
    std::erase(list, this);
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    // One too large once this object is removed; the clamp brings it to the end.
    SetSiblingIndex(static_cast<int>(SiblingList().size()));
}

// Scale, then rotation, then offset: with scale 2, rotation 90 and position (5, 0), the point (1,
// 0) becomes (2, 0), (0, 2), then (5, 2).
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = Rotate(local.Scaled(m_localScale), m_localRotation) + localPosition();
    return m_parent ? m_parent->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse order, outermost ancestor first.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 p = m_parent ? m_parent->InverseTransformPoint(world) : world;
    p = Rotate(p - localPosition(), -m_localRotation);
    return {SafeDivide(p.x, m_localScale.x), SafeDivide(p.y, m_localScale.y),
            SafeDivide(p.z, m_localScale.z)};
}

Vector3 Transform::position() const {
    // The local position is already in the parent's space, so this object's own scale and rotation
    // play no part.
    return m_parent ? m_parent->TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 world) {
    SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(world) : world);
}

float Transform::rotation() const {
    return m_localRotation + (m_parent ? m_parent->rotation() : 0);
}

Vector3 Transform::lossyScale() const {
    Vector3 s = m_localScale;
    return m_parent ? s.Scaled(m_parent->lossyScale()) : s;
}

void Transform::DestroyNow() {
    Debug::LogError("Destroying the transform component is not allowed.");
}

}  // namespace Engine
