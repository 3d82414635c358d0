#pragma once

#include <memory>
#include <vector>

#include "engine/render/PixelRect.h"

namespace Engine {

// The pixels of a target invalidated since it was last presented, as a union of rectangles kept
// inside the target's bounds.
class DirtyRegion {
public:
    DirtyRegion(int width, int height);
    ~DirtyRegion();
    DirtyRegion(const DirtyRegion&) = delete;
    DirtyRegion& operator=(const DirtyRegion&) = delete;

    void Invalidate(const PixelRect& rect);
    void InvalidateAll();
    void Clear();

    bool empty() const;
    bool Intersects(const PixelRect& rect) const;
    bool Contains(int x, int y) const;
    PixelRect bounds() const;
    std::vector<PixelRect> rects() const;
    // Pixels covered, for callers that weigh a partial redraw against a full one.
    long long area() const;

    // The compositor's region, for the renderer's own code (engine/render/detail/DirtyRegionNative.h).
    struct Native;
    const Native& native() const { return *m_native; }

private:
    int m_width, m_height;
    std::unique_ptr<Native> m_native;
};

}  // namespace Engine
