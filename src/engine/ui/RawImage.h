#pragma once

#include <memory>

#include "engine/core/ComponentFields.h"
#include "engine/ui/MaskableGraphic.h"

namespace Engine {

class Texture2D;

// A texture (or a part of one) stretched over the element's rectangle. The uv rectangle is in
// fractions of the texture with y up from its bottom, like layout coordinates. Without a texture it
// draws a plain box of its colour.
class RawImage : public MaskableGraphic {
public:
    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Texture2D> texture);
    Rect uvRect() const { return m_uv; }
    void SetUvRect(Rect uv);

    void Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) override;

    static void Fields(FieldTable<RawImage>& f);

private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_uv{0, 0, 1, 1};
};

}  // namespace Engine
