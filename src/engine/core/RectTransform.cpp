/*
 * Turns anchors, pivot, anchored position and size delta into rectangles, corners and a local
 * position, and converts written offsets, sizes and positions back into those fields. Derived
 * values are not cached: rect and ParentRect call each other up the tree until a parent is not a
 * RectTransform. RectIn and LocalPositionIn do the same math from a rectangle the caller already
 * has.
 */
#include "engine/core/RectTransform.h"

namespace Engine {

Vector2 RectTransform::offsetMin() const {
    return {m_anchoredPosition.x - m_sizeDelta.x * m_pivot.x,
            m_anchoredPosition.y - m_sizeDelta.y * m_pivot.y};
}

Vector2 RectTransform::offsetMax() const {
    return {m_anchoredPosition.x + m_sizeDelta.x * (1 - m_pivot.x),
            m_anchoredPosition.y + m_sizeDelta.y * (1 - m_pivot.y)};
}

// Moves the lower-left corner and keeps offsetMax in place. With pivot 0.5, size 100 and position
// 0, raising offsetMin from -50 to -30 gives size 80 and position 10, so offsetMax is still 50.
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 shift = v - offsetMin();
    m_sizeDelta = m_sizeDelta - shift;
    m_anchoredPosition = {m_anchoredPosition.x + shift.x * (1 - m_pivot.x),
                          m_anchoredPosition.y + shift.y * (1 - m_pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 shift = v - offsetMax();
    m_sizeDelta = m_sizeDelta + shift;
    m_anchoredPosition = {m_anchoredPosition.x + shift.x * m_pivot.x,
                          m_anchoredPosition.y + shift.y * m_pivot.y};
}

Rect RectTransform::ParentRect() const {
    if (const auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

Vector2 RectTransform::AnchorReference(const Rect& parent) const {
    const float minX = parent.x + m_anchorMin.x * parent.width,
                maxX = parent.x + m_anchorMax.x * parent.width;
    const float minY = parent.y + m_anchorMin.y * parent.height,
                maxY = parent.y + m_anchorMax.y * parent.height;
    // The pivot takes its fraction of the span between the anchors, so it has no effect where they
    // coincide.
    return {minX + (maxX - minX) * m_pivot.x, minY + (maxY - minY) * m_pivot.y};
}

Rect RectTransform::rect() const {
    return RectIn(ParentRect());
}

Vector2 RectTransform::LocalPositionIn(const Rect& parentRect) const {
    return AnchorReference(parentRect) + m_anchoredPosition;
}

Rect RectTransform::RectIn(const Rect& parent) const {
    // Anchors 0 and 1 in a parent 800 wide with a size delta of -20 give a width of 780.
    const float w = (m_anchorMax.x - m_anchorMin.x) * parent.width + m_sizeDelta.x;
    const float h = (m_anchorMax.y - m_anchorMin.y) * parent.height + m_sizeDelta.y;
    return {-m_pivot.x * w, -m_pivot.y * h, w, h};
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    return {Vector3{r.x, r.y}, Vector3{r.x, r.y + r.height}, Vector3{r.x + r.width, r.y + r.height},
            Vector3{r.x + r.width, r.y}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    std::array<Vector3, 4> corners = GetLocalCorners();
    for (Vector3& c : corners)
        c = TransformPoint(c);
    return corners;
}

void RectTransform::SetSizeWithCurrentAnchors(Vector2 size) {
    const Rect parent = ParentRect();
    m_sizeDelta = {size.x - (m_anchorMax.x - m_anchorMin.x) * parent.width,
                   size.y - (m_anchorMax.y - m_anchorMin.y) * parent.height};
}

Vector3 RectTransform::localPosition() const {
    const Vector2 at = LocalPositionIn(ParentRect());
    return {at.x, at.y, m_localPosition.z};
}

void RectTransform::SetLocalPosition(Vector3 p) {
    // x and y are kept only as an offset from the anchors; m_localPosition supplies just z.
    m_anchoredPosition = p.xy() - AnchorReference(ParentRect());
    m_localPosition.z = p.z;
}

}  // namespace Engine
