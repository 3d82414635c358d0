#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/PixelRect.h"

namespace Engine {

class Material;
class RenderTexture;
class Sprite;
class Texture2D;
class TextLayout;

enum class FillMethod { Horizontal, Vertical };
// Where a fill starts: the left edge (horizontal) or the bottom edge (vertical), or the opposite one.
enum class FillOrigin { LeftOrBottom, RightOrTop };

// Draws into a render texture in pixels, y down from its top left. Everything drawn is tinted (the
// tint multiplies the colour, straight alpha) and composed by the material's shader, under a stack
// of clip rectangles. By default a painter touches only the target's dirty region: a draw that
// misses it is skipped before any pixel is read, so repainting a still frame costs almost nothing.
class Painter {
public:
    enum class Region { Dirty, Everything };
    explicit Painter(RenderTexture& target, Region region = Region::Dirty);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    RenderTexture& target() const { return m_target; }

    // Nested clips intersect; popping more than was pushed is ignored.
    void PushClip(const Rect& rect);
    void PopClip();
    // True when a draw over `rect` would change any pixel.
    bool Touches(const Rect& rect) const;

    void Clear(Color color);
    void FillRect(const Rect& rect, Color color, const Material* material = nullptr);
    // `source` in texture pixels, scaled into `dest`.
    void DrawTexture(const Texture2D& texture, const Rect& source, const Rect& dest,
                     Color tint = Color::white(), const Material* material = nullptr);
    void DrawSprite(const Sprite& sprite, const Rect& dest, Color tint = Color::white(),
                    const Material* material = nullptr);
    // Corners keep their size (the border's texture pixels times `borderScale`, the target pixels per
    // layout unit), edges stretch along, the centre stretches both ways; a rectangle too small for
    // the borders shrinks them in proportion.
    void DrawSlicedSprite(const Sprite& sprite, const Rect& dest, Color tint = Color::white(),
                          const Material* material = nullptr, float borderScale = 1);
    // The part of the sprite a fill amount (0..1) shows, cut from the origin edge.
    void DrawFilledSprite(const Sprite& sprite, const Rect& dest, FillMethod method, FillOrigin origin,
                          float amount, Color tint = Color::white(), const Material* material = nullptr);
    // The laid-out text with its box's top left at `origin`.
    void DrawText(const TextLayout& text, Vector2 origin, Color tint = Color::white(),
                  const Material* material = nullptr);

    // What this painter did, for tests and statistics.
    int drawsMade() const { return m_made; }
    int drawsSkipped() const { return m_skipped; }

private:
    struct State;  // the compositor's view of the target, and the regions it may touch
    // `draw(dst, dx, dy)` paints into the compositor's image `dst`, offset by (dx, dy).
    template <class Draw>
    void Compose(const PixelRect& bounds, const Material* material, const Draw& draw);
    void ApplyClip();
    bool Visible(const PixelRect& r) const;

    RenderTexture& m_target;
    std::unique_ptr<State> m_state;
    std::vector<PixelRect> m_clips;
    int m_made = 0, m_skipped = 0;
};

}  // namespace Engine
