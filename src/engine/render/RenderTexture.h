#pragma once

#include <memory>

#include "engine/render/DirtyRegion.h"
#include "engine/render/Texture2D.h"

namespace Engine {

// A texture that is drawn into. It remembers which pixels were invalidated since the last frame, so a
// redraw touches only those; a new render texture is wholly dirty.
class RenderTexture : public Texture2D {
public:
    // Zero, negative or oversized sizes throw std::invalid_argument.
    RenderTexture(int width, int height);
    static std::shared_ptr<RenderTexture> Create(int width, int height) {
        return std::make_shared<RenderTexture>(width, height);
    }

    DirtyRegion& dirty() { return m_dirty; }
    const DirtyRegion& dirty() const { return m_dirty; }
    void Invalidate(const PixelRect& r) { m_dirty.Invalidate(r); }
    void Invalidate(const Rect& r) { m_dirty.Invalidate(PixelRect::FromRect(r)); }
    void InvalidateAll() { m_dirty.InvalidateAll(); }

    void OnPixelsChanged() override { m_dirty.InvalidateAll(); }

private:
    DirtyRegion m_dirty;
};

}  // namespace Engine
