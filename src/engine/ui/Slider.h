#pragma once

#include "engine/core/Listeners.h"
#include "engine/ui/Selectable.h"

namespace Engine {

class RectTransform;

// A value between a minimum and a maximum, picked by pressing or dragging along the control. The
// fill rectangle's anchors stretch from the start to the value, the handle rectangle's anchors sit
// at the value; both are moved within their parent, and that parent's rectangle is the track a
// pointer is measured against.
class Slider : public Selectable, public IDragHandler, public IBeginDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue() const { return m_min; }
    void SetMinValue(float v);
    float maxValue() const { return m_max; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return m_wholeNumbers; }
    void SetWholeNumbers(bool v);
    float value() const { return m_value; }
    // Clamped to the range (and rounded with whole numbers); a change is announced.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);
    Direction direction() const { return m_direction; }
    void SetDirection(Direction d);
    const Ref<RectTransform>& fillRect() const { return m_fill; }
    void SetFillRect(Ref<RectTransform> r);
    const Ref<RectTransform>& handleRect() const { return m_handle; }
    void SetHandleRect(Ref<RectTransform> r);
    Listeners<void(float)>& onValueChanged() { return m_onValueChanged; }

    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

    static void Fields(FieldTable<Slider>& f);

protected:
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    float Clamp(float v) const;
    void UpdateVisuals();
    void MoveTo(Vector2 screen);

    float m_min = 0, m_max = 1, m_value = 0;
    bool m_wholeNumbers = false;
    Direction m_direction = Direction::LeftToRight;
    Ref<RectTransform> m_fill, m_handle;
    Listeners<void(float)> m_onValueChanged;
};

}  // namespace Engine
