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

}  // namespace Engine
