/*
 * Draws a sprite, or a plain box when there is none, in the way the type asks for, and binds the
 * image's settings to named fields. The setters return early when the value is unchanged and
 * otherwise mark the graphic dirty, so setting the same value every frame causes no repaint. Paint
 * only reads that state and leaves the sprite's geometry to the painter.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Sprite.h"
#include "engine/ui/UiAssets.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {
namespace {
constexpr EnumName<Image::Type> kImageTypes[] = {
    {Image::Type::Simple, "Simple"}, {Image::Type::Sliced, "Sliced"}, {Image::Type::Filled, "Filled"}};
constexpr EnumName<FillMethod> kFillMethods[] = {{FillMethod::Horizontal, "Horizontal"},
                                                 {FillMethod::Vertical, "Vertical"}};
constexpr EnumName<FillOrigin> kFillOrigins[] = {{FillOrigin::LeftOrBottom, "LeftOrBottom"},
                                                 {FillOrigin::RightOrTop, "RightOrTop"}};
}  // namespace
}  // namespace Engine

// These stand at global scope, outside the namespace, so the types and tables are written with
// their full names.
HOLLIN_UI_ENUM_CODEC(Engine::Image::Type, Engine::kImageTypes);
HOLLIN_UI_ENUM_CODEC(Engine::FillMethod, Engine::kFillMethods);
HOLLIN_UI_ENUM_CODEC(Engine::FillOrigin, Engine::kFillOrigins);

namespace Engine {

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    // This compares pointers, not contents: a sprite altered in place and set again does not
    // repaint.
    if (sprite == m_sprite) return;
    m_sprite = std::move(sprite);
    SetVerticesDirty();
}

void Image::SetType(Type t) {
    if (t == m_type) return;
    m_type = t;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
    if (m == m_fillMethod) return;
    m_fillMethod = m;
    SetVerticesDirty();
}

void Image::SetFillOrigin(FillOrigin o) {
    if (o == m_fillOrigin) return;
    m_fillOrigin = o;
    SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
    // NaN and both infinities become 0, so positive infinity empties the image instead of filling
    // it. A stored NaN would also never equal itself and would defeat the check below.
    amount = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
    if (amount == m_fillAmount) return;
    m_fillAmount = amount;
    SetVerticesDirty();
}

void Image::Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) {
    const Color tint = drawColor();
    const Material* mat = material().get();
    if (!m_sprite) {
        Rect box = pixels;
        if (m_type == Type::Filled) {
            // A plain box still shows how full it is.
            const bool horizontal = m_fillMethod == FillMethod::Horizontal;
            const bool fromStart = m_fillOrigin == FillOrigin::LeftOrBottom;
            if (horizontal) {
                // With x = 10, width 200 and amount 0.25 the box is 50 wide; filled from the right
                // it starts at 160.
                box.width = pixels.width * m_fillAmount;
                if (!fromStart) box.x = pixels.x + pixels.width - box.width;
            } else {
                // With y = 100, height 80 and amount 0.25 the box is 20 high; filled from the
                // bottom it starts at 160.
                box.height = pixels.height * m_fillAmount;
                // The bottom edge is the largest y in pixels.
                if (fromStart) box.y = pixels.y + pixels.height - box.height;
            }
        }
        painter.FillRect(box, tint, mat);
        return;
    }
    switch (m_type) {
        case Type::Simple:
            painter.DrawSprite(*m_sprite, pixels, tint, mat);
            break;
        case Type::Sliced:
            // The border is authored in layout units: on a scaled canvas it grows with everything else.
            painter.DrawSlicedSprite(*m_sprite, pixels, tint, mat, pixelsPerUnit);
            break;
        case Type::Filled:
            // The painter gets the whole rectangle and the amount, not a box already cut as above.
            painter.DrawFilledSprite(*m_sprite, pixels, m_fillMethod, m_fillOrigin, m_fillAmount, tint, mat);
            break;
    }
}

void Image::Fields(FieldTable<Image>& f) {
    // Fields go through the public setters, so a fill amount set by name is clamped too. The
    // sprite is given as a name and looked up in UiAssets.
    f.Add("color", &Graphic::SetColor)
        .Get(&Graphic::color)
        .Add("raycastTarget", &Graphic::SetRaycastTarget)
        .Add<std::string>("sprite",
                          [](Image& i, const std::string& name) { i.SetSprite(UiAssets::FindSprite(name)); })
        .Add("imageType", &Image::SetType)
        .Add("fillMethod", &Image::SetFillMethod)
        .Add("fillOrigin", &Image::SetFillOrigin)
        .Add("fillAmount", &Image::SetFillAmount)
        .Get(&Image::fillAmount);
}

}  // namespace Engine
