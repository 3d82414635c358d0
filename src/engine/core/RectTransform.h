#pragma once

#include <array>

#include "engine/core/Transform.h"

namespace Engine {

// The placement of an interface element relative to its parent's rectangle: anchors (fractions of
// the parent), a pivot (fraction of itself), the anchored position and the size delta. y is up, as
// in every transform.
//
// The anchors and offsets are what is kept; the local position is derived from them, so an element
// follows its anchors when its parent's rectangle changes size. Setting the local position moves
// the anchored position to match. An element whose parent has no rectangle is laid out against an
// empty rectangle at the parent's origin (a canvas gives its root the size of the screen).
class RectTransform : public Transform {
public:
    Vector2 anchorMin() const { return m_anchorMin; }
    void SetAnchorMin(Vector2 v) { m_anchorMin = v; }
    Vector2 anchorMax() const { return m_anchorMax; }
    void SetAnchorMax(Vector2 v) { m_anchorMax = v; }
    Vector2 pivot() const { return m_pivot; }
    void SetPivot(Vector2 v) { m_pivot = v; }
    Vector2 anchoredPosition() const { return m_anchoredPosition; }
    void SetAnchoredPosition(Vector2 v) { m_anchoredPosition = v; }
    Vector2 sizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(Vector2 v) { m_sizeDelta = v; }

    // The lower-left and upper-right corners relative to their anchors.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // The rectangle in this element's own space: the pivot is the origin, (x, y) the lower left.
    Rect rect() const;
    // Corners in local space and in world space: lower left, upper left, upper right, lower right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;
    // Sets the size along the anchors so the rectangle becomes `size` wide or high.
    void SetSizeWithCurrentAnchors(Vector2 size);

    // The same two against a given parent rectangle, for layout passes that walk down the tree and
    // already know it.
    Rect RectIn(const Rect& parentRect) const;
    Vector2 LocalPositionIn(const Rect& parentRect) const;

    Vector3 localPosition() const override;
    void SetLocalPosition(Vector3 p) override;

private:
    // The parent's rectangle in the parent's space.
    Rect ParentRect() const;
    // Where the pivot sits in the parent's space before the anchored position is added.
    Vector2 AnchorReference(const Rect& parent) const;

    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_anchoredPosition;
    Vector2 m_sizeDelta{100, 100};
};

}  // namespace Engine
