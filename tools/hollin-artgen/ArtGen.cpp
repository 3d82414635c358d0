#include "hollin-artgen/ArtGen.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace Hollin::Tools {

namespace {

struct Rgba {
    float r, g, b, a;
};

// What a shape shows at a point of the unit square ([-1, 1] both ways, y up): a colour, or nothing.
using Shader = std::function<Rgba(float x, float y)>;

constexpr int kSamples = 4;
constexpr float kPi = 3.14159265358979f;

// Averages kSamples x kSamples points a pixel in premultiplied colour, so edges blend smoothly and
// the transparent surround does not darken them.
ArtGen::Icon Render(std::string name, const Shader& shade) {
    ArtGen::Icon icon{std::move(name),
                      std::vector<std::uint8_t>(std::size_t(ArtGen::kSize) * ArtGen::kSize * 4)};
    for (int py = 0; py < ArtGen::kSize; ++py)
        for (int px = 0; px < ArtGen::kSize; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = ((px + (sx + 0.5f) / kSamples) / ArtGen::kSize) * 2 - 1;
                    const float y = 1 - ((py + (sy + 0.5f) / kSamples) / ArtGen::kSize) * 2;
                    const Rgba c = shade(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            constexpr float n = kSamples * kSamples;
            std::uint8_t* out = &icon.rgba[(std::size_t(py) * ArtGen::kSize + std::size_t(px)) * 4];
            const auto byte = [](float v) {
                return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            out[0] = a > 0 ? byte(r / a) : 0;
            out[1] = a > 0 ? byte(g / a) : 0;
            out[2] = a > 0 ? byte(b / a) : 0;
            out[3] = byte(a / n);
        }
    return icon;
}

Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

constexpr Rgba kNone{0, 0, 0, 0};

// Whether a point lies inside the five-pointed star of outer radius `outer` (a point up).
bool InStar(float x, float y, float outer) {
    const float inner = outer * 0.382f;
    // Fold the point into one of the ten wedges, then test it against that wedge's edge.
    float angle = std::atan2(x, y);  // 0 straight up, clockwise
    const float wedge = kPi / 5;
    angle = std::fmod(std::fabs(angle), 2 * wedge);
    if (angle > wedge) angle = 2 * wedge - angle;
    const float radius = std::hypot(x, y);
    const float px = radius * std::sin(angle), py = radius * std::cos(angle);
    // The edge from the point (0, outer) to the inner corner (inner sin w, inner cos w).
    const float ex = inner * std::sin(wedge), ey = inner * std::cos(wedge) - outer;
    return (px * ey - (py - outer) * ex) >= 0;
}

}  // namespace

ArtGen::Icon ArtGen::Coin() {
    return Render("coin", [](float x, float y) -> Rgba {
        const float d = std::hypot(x, y);
        if (d > 0.92f) return kNone;
        const Rgba gold{0.98f, 0.78f, 0.22f, 1}, dark{0.72f, 0.48f, 0.08f, 1}, light{1, 0.93f, 0.6f, 1};
        if (d > 0.8f) return dark;                     // the rim
        if (d > 0.74f) return Mix(gold, light, 0.5f);  // its raised inner edge
        if (d > 0.62f) return gold;
        if (d > 0.56f) return dark;  // the engraved ring
        // A light from the top left over the face, and a vertical bar for the coin's mark.
        Rgba face = Mix(gold, light, std::clamp((y - x) * 0.35f + 0.2f, 0.0f, 1.0f));
        if (std::fabs(x) < 0.1f && std::fabs(y) < 0.36f) face = dark;
        return face;
    });
}

ArtGen::Icon ArtGen::Star() {
    return Render("star", [](float x, float y) -> Rgba {
        y += 0.06f;  // the star's points reach lower than its top: centre it by eye
        if (!InStar(x, y, 0.96f)) return kNone;
        if (!InStar(x, y, 0.8f)) return {0.85f, 0.5f, 0.05f, 1};  // the outline
        return Mix({1, 0.84f, 0.2f, 1}, {1, 0.96f, 0.7f, 1}, std::clamp(y * 0.6f + 0.3f, 0.0f, 1.0f));
    });
}

ArtGen::Icon ArtGen::Heart() {
    return Render("heart", [](float x, float y) -> Rgba {
        // The heart curve (x^2 + y^2 - 1)^3 - x^2 y^3 = 0, scaled into the square.
        const auto inside = [](float hx, float hy) {
            const float q = hx * hx + hy * hy - 1;
            return q * q * q - hx * hx * hy * hy * hy <= 0;
        };
        const float hx = x * 1.25f, hy = y * 1.25f + 0.15f;
        if (!inside(hx, hy)) return kNone;
        if (!inside(hx * 1.15f, hy * 1.15f + 0.04f)) return {0.62f, 0.08f, 0.16f, 1};  // the outline
        const Rgba red{0.9f, 0.16f, 0.25f, 1}, glint{1, 0.7f, 0.74f, 1};
        const float g = std::hypot(x + 0.35f, y - 0.3f);
        return g < 0.14f ? glint : Mix(red, {0.75f, 0.1f, 0.2f, 1}, std::clamp(-y * 0.5f, 0.0f, 1.0f));
    });
}

std::vector<ArtGen::Icon> ArtGen::All() {
    return {Coin(), Star(), Heart()};
}

void ArtGen::WriteDemoIcons(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Icon& icon : All()) {
        const std::string file = (std::filesystem::path(folder) / (icon.name + ".png")).string();
        if (!stbi_write_png(file.c_str(), kSize, kSize, 4, icon.rgba.data(), kSize * 4))
            throw std::runtime_error("cannot write " + file);
    }
}

}  // namespace Hollin::Tools
