/*
 * Draws a texture, or the part of it picked by a uv rectangle, over the element's pixels. The
 * setters mark the graphic dirty only on a real change, and Paint reads the stored texture and uv
 * afresh each time.
 */
#include "engine/ui/RawImage.h"

#include "engine/render/Painter.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/UiAssets.h"

namespace Engine {

void RawImage::SetTexture(std::shared_ptr<Texture2D> texture) {
    if (texture == m_texture) return;
    m_texture = std::move(texture);
    SetVerticesDirty();
}

void RawImage::SetUvRect(Rect uv) {
    if (uv == m_uv) return;
    m_uv = uv;
    SetVerticesDirty();
}

void RawImage::Paint(Painter& painter, const Rect& pixels, float) {
    if (!m_texture) {
        painter.FillRect(pixels, drawColor(), material().get());
        return;
    }
    const float w = float(m_texture->width()), h = float(m_texture->height());
    // Texture rows count down from the top while uv counts up, so y is flipped. With a height of
    // 200, uv y 0.25 and height 0.25 give a source y of 100 and a height of 50.
    const Rect source{m_uv.x * w, (1 - m_uv.y - m_uv.height) * h, m_uv.width * w, m_uv.height * h};
    painter.DrawTexture(*m_texture, source, pixels, drawColor(), material().get());
}

void RawImage::Fields(FieldTable<RawImage>& f) {
    f.Add("color", &Graphic::SetColor)
        .Get(&Graphic::color)
        .Add("raycastTarget", &Graphic::SetRaycastTarget)
        .Add<std::string>(
            "texture",
            [](RawImage& r, const std::string& name) { r.SetTexture(UiAssets::FindTexture(name)); })
        .Add("uvRect", &RawImage::SetUvRect);
}

}  // namespace Engine
