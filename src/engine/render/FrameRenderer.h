#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/PixelRect.h"
#include "engine/render/RenderTexture.h"

namespace Engine {

// Renders the enabled cameras, in depth order, into their targets: the screen frame it owns, or
// their render textures. Each target is painted only where it is dirty, and its dirty region is
// handed over as the frame's changes once every camera has drawn. Particle systems are drawn right
// after the camera they belong to (see ParticleSystem), over what it drew.
class FrameRenderer {
public:
    FrameRenderer(int width, int height);

    RenderTexture& screen() { return *m_screen; }
    const RenderTexture& screen() const { return *m_screen; }
    // A new size starts a wholly dirty frame.
    void Resize(int width, int height);

    void Render();

    // The screen frame as straight RGBA8 rows, top row first.
    std::vector<std::uint8_t> ReadPixels() const { return m_screen->GetPixels(); }
    // The screen rectangles the last Render changed: what a window needs to present.
    const std::vector<PixelRect>& changedRects() const { return m_changed; }

private:
    std::shared_ptr<RenderTexture> m_screen;
    std::vector<PixelRect> m_changed;
};

}  // namespace Engine
