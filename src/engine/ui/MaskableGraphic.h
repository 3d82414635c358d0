#pragma once

#include "engine/ui/Graphic.h"

namespace Engine {

// A graphic a mask may cut: images, raw images and text. With `maskable` off the masks above it
// leave it whole, for drawing and for raycasts.
class MaskableGraphic : public Graphic {
public:
    bool maskable() const { return m_maskable; }
    void SetMaskable(bool v) {
        if (v == m_maskable) return;
        m_maskable = v;
        SetVerticesDirty();
    }

private:
    bool m_maskable = true;
};

}  // namespace Engine
