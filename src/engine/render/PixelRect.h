#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"

namespace Engine {

// A rectangle of whole pixels, y down from the top left. Painting works on these; the float
// rectangles of the API are rounded to them once, at the edge.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    constexpr bool operator==(const PixelRect&) const = default;
    constexpr bool empty() const { return width <= 0 || height <= 0; }
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }

    // Edges are summed in 64 bits: a rectangle from outside may sit near the ends of int.
    constexpr PixelRect Intersect(const PixelRect& o) const {
        if (empty() || o.empty()) return {};
        const long long l = std::max(x, o.x), t = std::max(y, o.y);
        const long long r =
            std::min<long long>(static_cast<long long>(x) + width, static_cast<long long>(o.x) + o.width);
        const long long b =
            std::min<long long>(static_cast<long long>(y) + height, static_cast<long long>(o.y) + o.height);
        if (r <= l || b <= t) return {};
        return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)};
    }

    // Edges round to the nearest pixel, so two rectangles that share an edge share it in pixels too.
    static PixelRect FromRect(const Rect& r) {
        const auto clampInt = [](float v) {
            return static_cast<int>(std::lround(std::clamp(v, -1.0e8f, 1.0e8f)));
        };
        const int l = clampInt(r.x), t = clampInt(r.y);
        const int rr = clampInt(r.x + r.width), bb = clampInt(r.y + r.height);
        return {l, t, std::max(0, rr - l), std::max(0, bb - t)};
    }
};

}  // namespace Engine
