#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

// Position in the hierarchy (parent, children in sibling order) and a 2D placement: local position,
// scale and a rotation about the z axis, in degrees.
class Transform : public Component {
public:
    Transform() = default;

    Transform* parent() const { return m_parent; }
    // Moves this object under `parent` (null: to the scene's roots) as its last child. With
    // worldPositionStays the world position, rotation and scale are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    bool IsChildOf(const Transform* ancestor) const;

    int childCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return m_children; }
    // A descendant by relative path ("a/b"), active or not; null when there is none.
    Transform* Find(std::string_view path) const;

    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // Virtual because an interface element derives its local position from its anchors.
    virtual Vector3 localPosition() const { return m_localPosition; }
    virtual void SetLocalPosition(Vector3 p) { m_localPosition = p; }
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s) { m_localScale = s; }
    float localRotation() const { return m_localRotation; }
    void SetLocalRotation(float degrees) { m_localRotation = degrees; }

    Vector3 position() const;
    void SetPosition(Vector3 world);
    float rotation() const;
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

protected:
    void DestroyNow() override;
    Vector3 m_localPosition;

private:
    friend class GameObject;
    friend class Scene;
    std::vector<Transform*>& SiblingList() const;

    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vector3 m_localScale = Vector3::one();
    float m_localRotation = 0;
};

}  // namespace Engine
