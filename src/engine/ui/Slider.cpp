/*
 * Holds a value within a range and mirrors it in the anchors of a fill and a handle rectangle.
 * Each way of changing the value ends in Set, which clamps, stores, moves the visuals and then
 * announces. Pointer presses and drags are turned by MoveTo into a fraction of the track and enter
 * through SetNormalizedValue. The direction matters only where fractions meet the screen, in
 * UpdateVisuals and MoveTo.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {
namespace {
constexpr EnumName<Slider::Direction> kDirections[] = {{Slider::Direction::LeftToRight, "LeftToRight"},
                                                       {Slider::Direction::RightToLeft, "RightToLeft"},
                                                       {Slider::Direction::BottomToTop, "BottomToTop"},
                                                       {Slider::Direction::TopToBottom, "TopToBottom"}};
}  // namespace
}  // namespace Engine

HOLLIN_UI_ENUM_CODEC(Engine::Slider::Direction, Engine::kDirections);

namespace Engine {

// A NaN or infinite value falls back to the minimum. The bounds are sorted first because
// std::clamp needs them in order, so a range with its minimum above its maximum still works.
float Slider::Clamp(float v) const {
    if (!std::isfinite(v)) v = m_min;
    const float lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    v = std::clamp(v, lo, hi);
    if (m_wholeNumbers) v = std::round(v);
    return v;
}

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v)) return;
    m_min = v;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v)) return;
    m_max = v;
    // Clamps the current value to the new range and announces it if it moved: a value of 8 becomes
    // 5 when the maximum drops to 5.
    Set(m_value, true);
    // Set returns early when the value stays the same, yet its fraction may have changed: 5 in 0
    // to 10 sits at 0.5, but in 0 to 20 at 0.25.
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
    m_wholeNumbers = v;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    Set(v, true);
}

void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    v = Clamp(v);
    if (v == m_value) return;
    m_value = v;
    UpdateVisuals();
    // Listeners run last, so they already find the new value and visuals in place.
    if (notify) m_onValueChanged.Invoke(v);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero.
    if (m_max == m_min) return 0;
    return std::clamp((m_value - m_min) / (m_max - m_min), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
    if (!std::isfinite(n)) return;
    // With a range of 10 to 20, a fraction of 0.25 gives 12.5, which whole numbers round to 13.
    SetValue(m_min + (m_max - m_min) * std::clamp(n, 0.0f, 1.0f));
}

void Slider::SetDirection(Direction d) {
    m_direction = d;
    UpdateVisuals();
}

void Slider::SetFillRect(Ref<RectTransform> r) {
    m_fill = std::move(r);
    UpdateVisuals();
}

void Slider::SetHandleRect(Ref<RectTransform> r) {
    m_handle = std::move(r);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    const bool horizontal = m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft;
    const bool reversed = m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
    if (RectTransform* fill = m_fill.get()) {
        // The anchors start as the full parent, and only the edge on the slider's axis is moved.
        // At 0.25, LeftToRight fills 0 to 0.25 and RightToLeft fills 0.75 to 1.
        Vector2 lo{0, 0}, hi{1, 1};
        float& a = horizontal ? lo.x : lo.y;
        float& b = horizontal ? hi.x : hi.y;
        if (reversed) {
            a = 1 - n;
        } else {
            b = n;
        }
        fill->SetAnchorMin(lo);
        fill->SetAnchorMax(hi);
    }
    if (RectTransform* handle = m_handle.get()) {
        Vector2 lo{0, 0}, hi{1, 1};
        // Both anchors on the axis get the same place, so the handle keeps its own size there
        // while it spans the parent across it.
        const float at = reversed ? 1 - n : n;
        (horizontal ? lo.x : lo.y) = at;
        (horizontal ? hi.x : hi.y) = at;
        handle->SetAnchorMin(lo);
        handle->SetAnchorMax(hi);
    }
}

// The track is the handle's parent, else the fill's parent, else the slider's own rectangle.
// Without a root canvas the pointer can't be converted and the value stays.
void Slider::MoveTo(Vector2 screen) {
    RectTransform* track = nullptr;
    if (RectTransform* h = m_handle.get()) track = dynamic_cast<RectTransform*>(h->parent());
    if (!track)
        if (RectTransform* f = m_fill.get()) track = dynamic_cast<RectTransform*>(f->parent());
    if (!track) track = dynamic_cast<RectTransform*>(transform());
    Canvas* canvas = Canvas::RootCanvasOf(transform());
    if (!track || !canvas) return;
    const Vector3 local = track->InverseTransformPoint(canvas->ScreenToWorld(screen));
    const Rect r = track->rect();
    const bool horizontal = m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft;
    const bool reversed = m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
    const float length = horizontal ? r.width : r.height;
    if (!(length > 0)) return;
    // Measured from the rectangle's low edge, which need not be 0: with r.x at -50 and a width of
    // 200, a local x of 0 gives 0.25, or 0.75 when reversed. Places beyond the ends are clamped by
    // SetNormalizedValue.
    float n = ((horizontal ? local.x - r.x : local.y - r.y)) / length;
    if (reversed) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    // The base call records the press and its tint even when the slider can't be used.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) MoveTo(e.position);
}

// Nothing to prepare: the press has already moved the value, and OnDrag needs just the current
// position.
void Slider::OnBeginDrag(PointerEventData&) {}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) MoveTo(e.position);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

// Against the default range of 0 to 1, an authored value of 50 set first would be cut to 1.
void Slider::Fields(FieldTable<Slider>& f) {
    SelectableFields(f);
    // The range comes before the value, so the value is clamped to the authored range.
    f.Add("direction", &Slider::SetDirection)
        .Add("minValue", &Slider::SetMinValue)
        .Get(&Slider::minValue)
        .Add("maxValue", &Slider::SetMaxValue)
        .Get(&Slider::maxValue)
        .Add("wholeNumbers", &Slider::SetWholeNumbers)
        .Add("value", &Slider::SetValueWithoutNotify)
        .Get(&Slider::value)
        .Add("fillRect", &Slider::SetFillRect)
        .Add("handleRect", &Slider::SetHandleRect);
}

}  // namespace Engine
