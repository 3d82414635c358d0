#pragma once

#include <memory>

#include "engine/core/ComponentFields.h"
#include "engine/render/Painter.h"
#include "engine/ui/MaskableGraphic.h"

namespace Engine {

class Sprite;

// A sprite in the element's rectangle: stretched (Simple), nine-sliced (Sliced: the corners keep
// their size) or cut to a fill amount from one edge (Filled). Without a sprite it draws a plain box
// of its colour, so a missing sprite is visible and keeps its place.
class Image : public MaskableGraphic {
public:
    enum class Type { Simple, Sliced, Filled };

    const std::shared_ptr<Sprite>& sprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> sprite);
    Type type() const { return m_type; }
    void SetType(Type t);
    FillMethod fillMethod() const { return m_fillMethod; }
    void SetFillMethod(FillMethod m);
    FillOrigin fillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(FillOrigin o);
    float fillAmount() const { return m_fillAmount; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);

    void Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) override;

    static void Fields(FieldTable<Image>& f);

private:
    std::shared_ptr<Sprite> m_sprite;
    Type m_type = Type::Simple;
    FillMethod m_fillMethod = FillMethod::Horizontal;
    FillOrigin m_fillOrigin = FillOrigin::LeftOrBottom;
    float m_fillAmount = 1;
};

}  // namespace Engine
