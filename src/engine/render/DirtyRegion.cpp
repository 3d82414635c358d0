/*
 * Collects changed pixels in a pixman region that is clipped to the target's size. Rectangles are
 * merged in as they arrive, and the queries read the merged result, so overlaps count once. The
 * constructor's init and the destructor's fini bracket every other call on the region.
 */
#include "engine/render/DirtyRegion.h"

#include "engine/render/detail/DirtyRegionNative.h"

namespace Engine {

DirtyRegion::DirtyRegion(int width, int height)
    : m_width(width), m_height(height), m_native(std::make_unique<Native>()) {
    pixman_region32_init(&m_native->region);
}

DirtyRegion::~DirtyRegion() {
    pixman_region32_fini(&m_native->region);
}

void DirtyRegion::Invalidate(const PixelRect& rect) {
    // Clipping comes first because the casts below would turn a negative size into a huge unsigned
    // one.
    const PixelRect r = rect.Intersect({0, 0, m_width, m_height});
    if (r.empty()) return;
    pixman_region32_union_rect(&m_native->region, &m_native->region, r.x, r.y, static_cast<unsigned>(r.width),
                               static_cast<unsigned>(r.height));
}

void DirtyRegion::InvalidateAll() {
    // A region can own a heap list of rectangles, and init overwrites the pointer without freeing
    // it, so fini must come first.
    pixman_region32_fini(&m_native->region);
    pixman_region32_init_rect(&m_native->region, 0, 0, static_cast<unsigned>(m_width),
                              static_cast<unsigned>(m_height));
}

void DirtyRegion::Clear() {
    pixman_region32_fini(&m_native->region);
    pixman_region32_init(&m_native->region);
}

bool DirtyRegion::empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&m_native->region));
}

bool DirtyRegion::Intersects(const PixelRect& rect) const {
    if (rect.empty()) return false;
    // The right and bottom edges are exclusive, as in PixelRect, and partial overlap counts as a
    // hit.
    pixman_box32_t box{rect.x, rect.y, rect.right(), rect.bottom()};
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&m_native->region), &box) !=
           PIXMAN_REGION_OUT;
}

bool DirtyRegion::Contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&m_native->region), x, y, nullptr);
}

PixelRect DirtyRegion::bounds() const {
    if (empty()) return {};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&m_native->region));
    return {b->x1, b->y1, b->x2 - b->x1, b->y2 - b->y1};
}

std::vector<PixelRect> DirtyRegion::rects() const {
    int n = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(&m_native->region), &n);
    std::vector<PixelRect> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    return out;
}

long long DirtyRegion::area() const {
    long long total = 0;
    // The rectangles are disjoint, so sums are exact: 10x10 squares at (0,0) and (5,5) give 175,
    // not 200.
    for (const PixelRect& r : rects())
        total += static_cast<long long>(r.width) * r.height;
    return total;
}

}  // namespace Engine
