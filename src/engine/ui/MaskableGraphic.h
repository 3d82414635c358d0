#pragma once

#include "engine/ui/Graphic.h"

namespace Engine {

// A graphic a mask may cut: images, raw images and text. Masks read `maskable` to know whether to
// leave a graphic whole.
class MaskableGraphic : public Graphic {
public:
    bool maskable() const { return m_maskable; }
    void SetMaskable(bool v) { m_maskable = v; }

private:
    bool m_maskable = true;
};

}  // namespace Engine
