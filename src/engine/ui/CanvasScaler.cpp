/*
 * Derives a canvas's scale from its target size and the scaler's settings, and has the canvas
 * beside it refit whenever a setting changes.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {

namespace {
constexpr EnumName<ScaleMode> kScaleModes[] = {{ScaleMode::ConstantPixelSize, "ConstantPixelSize"},
                                               {ScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"}};
}  // namespace
}  // namespace Engine

HOLLIN_UI_ENUM_CODEC(Engine::ScaleMode, Engine::kScaleModes);

namespace Engine {

float CanvasScaler::ScaleFor(Vector2 screen) const {
    float s = m_scaleFactor;
    if (m_mode == ScaleMode::ScaleWithScreenSize) {
        if (m_reference.x > 0 && m_reference.y > 0 && screen.x > 0 && screen.y > 0) {
            const float match = std::clamp(m_match, 0.0f, 1.0f);
            const float logW = std::log2(screen.x / m_reference.x),
                        logH = std::log2(screen.y / m_reference.y);
            // At reference 800x600, a 1600x600 screen gives logs 1 and 0; match 0.5 yields 2^0.5,
            // about 1.41.
            s = std::exp2(logW + (logH - logW) * match);
        } else {
            s = 1;
        }
    }
    // NaN fails both comparisons and becomes 1e-3, as do zero and negatives; positive infinity
    // becomes 1e3.
    if (!std::isfinite(s) || s < 1e-3f) return s > 1e3f ? 1e3f : 1e-3f;
    return std::min(s, 1e3f);
}

void CanvasScaler::Refit() {
    // A disabled canvas is skipped, since enabling it fits it anyway.
    if (Canvas* canvas = GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled())
        canvas->FitToTarget();
}

void CanvasScaler::Fields(FieldTable<CanvasScaler>& f) {
    // Binding setters, not members, makes writes through the table refit too.
    f.Add("uiScaleMode", &CanvasScaler::SetUiScaleMode)
        .Add("scaleFactor", &CanvasScaler::SetScaleFactor)
        .Add("referenceResolution", &CanvasScaler::SetReferenceResolution)
        .Add("matchWidthOrHeight", &CanvasScaler::SetMatchWidthOrHeight);
}

}  // namespace Engine
