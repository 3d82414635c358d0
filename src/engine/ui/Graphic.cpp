#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Painter.h"
#include "engine/ui/Canvas.h"

namespace Engine {

Graphic::Graphic() = default;

void Graphic::SetColor(Color c) {
    if (c == m_color) return;
    m_color = c;
    SetVerticesDirty();
}

void Graphic::SetTintColor(Color c) {
    if (c == m_tint) return;
    m_tint = c;
    SetVerticesDirty();
}

void Graphic::SetMaterial(std::shared_ptr<Material> m) {
    m_material = std::move(m);
    SetVerticesDirty();
}

RectTransform* Graphic::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

Color Graphic::drawColor() const {
    return {m_color.r * m_tint.r, m_color.g * m_tint.g, m_color.b * m_tint.b, m_color.a * m_tint.a};
}

PixelRect Graphic::Prepare(const Rect& pixels, float) {
    return PixelRect::FromRect(pixels);
}

void Graphic::Paint(Painter& painter, const Rect& pixels, float) {
    painter.FillRect(pixels, drawColor(), m_material.get());
}

void Graphic::OnEnable() {
    SetVerticesDirty();
}

void Graphic::OnDisable() {
    // Destruction at the end of a frame comes after the canvases looked for changes, so the place
    // the graphic leaves is handed to the canvas's target now.
    if (Canvas* canvas = m_drawnBy.get()) canvas->InvalidateNow(m_drawn);
    m_drawnBy = nullptr;
}

}  // namespace Engine
