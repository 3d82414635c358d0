/*
 * Draws rectangles, textures, sprites and text into a render texture through pixman, inside a clip
 * region. The constructor takes the paintable region from the target, and PushClip and PopClip
 * narrow and widen the clip that pixman holds on the target's image. Except for Clear, drawing
 * calls turn their floats into pixel rectangles and go through Compose, which drops what is out of
 * view and either draws straight into the target or goes by way of a scratch image for a shader
 * effect. The clip sits on the shared image until the destructor, so the lifetimes of two painters
 * on one target must not overlap.
 */
#include "engine/render/Painter.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"
#include "engine/render/detail/DirtyRegionNative.h"
#include "engine/render/detail/ScaledImageCache.h"
#include "engine/render/detail/TextureImage.h"

namespace Engine {

namespace {

// Maps 0..1 to pixman's 16-bit channel, rounding to nearest: 0.5 becomes 32768. The negated test
// also sends NaN to 0, which a plain v <= 0 would let through to lround.
std::uint16_t Channel(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 0xffff;
    return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
}

// Premultiplied, as the compositor wants its colours.
pixman_color_t ToPixman(Color c) {
    // A NaN or infinite alpha counts as 0, so a broken colour draws nothing instead of something
    // opaque. Red at half alpha gives {32768, 0, 0, 32768}: the colour channels carry the alpha
    // already.
    const float a = std::clamp(std::isfinite(c.a) ? c.a : 0.0f, 0.0f, 1.0f);
    const auto ch = [a](float v) { return Channel(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * a); };
    return {ch(c.r), ch(c.g), ch(c.b), Channel(a)};
}

// Alpha counts too, so true means that the tint changes nothing. Values above 1 qualify because
// ToPixman would clamp them to 1 anyway.
bool IsWhite(Color c) {
    return c.r >= 1 && c.g >= 1 && c.b >= 1 && c.a >= 1;
}

// Owns one reference to a pixman image and drops it at the end of the scope, which covers the
// early returns below. Null is allowed. Copying is deleted because two owners would release the
// same reference twice.
struct ImageRef {
    pixman_image_t* image;
    explicit ImageRef(pixman_image_t* i) : image(i) {}
    ~ImageRef() {
        if (image) pixman_image_unref(image);
    }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
};

// A solid tint as a per-channel mask, so texture colours are multiplied channel by channel.
pixman_image_t* TintMask(Color tint) {
    // The premultiplied colour is what makes the mask right for premultiplied pixels: a channel is
    // scaled by colour times alpha, and the alpha channel by alpha alone.
    const pixman_color_t c = ToPixman(tint);
    pixman_image_t* mask = pixman_image_create_solid_fill(&c);
    pixman_image_set_component_alpha(mask, 1);
    return mask;
}

// Blends the source OVER the target, multiplied by the tint. A tint of white with an alpha is a plain
// alpha mask. Any other colour scales the channels differently, and a component-alpha mask would then
// also scale what shows through by the colour instead of the alpha (red over blue would turn
// magenta): so the tinted source is made first, and only that is blended.
void CompositeTinted(pixman_image_t* src, int sx, int sy, pixman_image_t* dst, int x, int y, int w, int h,
                     Color tint) {
    if (IsWhite(tint)) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, sx, sy, 0, 0, x, y, w, h);
        return;
    }
    ImageRef mask(TintMask(tint));
    // With white colour channels the mask holds the alpha in all four channels, so blending
    // through it directly is the same as a plain alpha mask and needs no extra image.
    if (tint.r >= 1 && tint.g >= 1 && tint.b >= 1) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask.image, dst, sx, sy, 0, 0, x, y, w, h);
        return;
    }
    // An opaque white pixel with a tint of red at half alpha becomes (0.5, 0, 0, 0.5) here. Laid
    // over opaque blue it then leaves half of the blue, giving (0.5, 0, 0.5).
    ImageRef tinted(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0));
    if (!tinted.image) return;
    pixman_image_composite32(PIXMAN_OP_SRC, src, mask.image, tinted.image, sx, sy, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_OVER, tinted.image, nullptr, dst, 0, 0, 0, 0, x, y, w, h);
}

// Positions far outside any target still become ints without overflow, and sums of a few stay ints.
int ToPixel(float v) {
    return static_cast<int>(std::lround(std::clamp(v, -1.0e8f, 1.0e8f)));
}

bool Finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

// `dst` is borrowed from the target and not released here. `paint` stays as the constructor set
// it, while `clip` is worked out again from it whenever the clip stack changes.
struct Painter::State {
    pixman_image_t* dst;
    pixman_region32_t paint;  // what this painter may touch at all
    pixman_region32_t clip;   // paint under the clip stack
};

Painter::Painter(RenderTexture& target, Region region)
    : m_target(target), m_state(std::make_unique<State>()) {
    m_state->dst = detail::TextureImage::Of(target);
    // The dirty region is copied, so areas invalidated after construction are not painted by this
    // painter. The const_cast is there because pixman takes its source region as a non-const
    // pointer.
    if (region == Region::Dirty) {
        pixman_region32_init(&m_state->paint);
        pixman_region32_copy(&m_state->paint,
                             const_cast<pixman_region32_t*>(&target.dirty().native().region));
    } else {
        pixman_region32_init_rect(&m_state->paint, 0, 0, static_cast<unsigned>(target.width()),
                                  static_cast<unsigned>(target.height()));
    }
    // The region has to be initialised before ApplyClip, which copies into it.
    pixman_region32_init(&m_state->clip);
    ApplyClip();
}

// The image outlives the painter, so its clip is taken off again; otherwise later drawing into the
// image would still be cut to this painter's region.
Painter::~Painter() {
    pixman_image_set_clip_region32(m_state->dst, nullptr);
    pixman_region32_fini(&m_state->clip);
    pixman_region32_fini(&m_state->paint);
}

// Starts again from `paint` each time, because a region that was already cut down could not grow
// back after a pop. Only the top of the stack is applied, since PushClip stores rectangles already
// intersected with those below. Pixman keeps its own copy of the region, so it has to be handed
// over again after each change.
void Painter::ApplyClip() {
    pixman_region32_copy(&m_state->clip, &m_state->paint);
    if (!m_clips.empty()) {
        const PixelRect& c = m_clips.back();
        pixman_region32_intersect_rect(&m_state->clip, &m_state->clip, c.x, c.y,
                                       static_cast<unsigned>(std::max(0, c.width)),
                                       static_cast<unsigned>(std::max(0, c.height)));
    }
    pixman_image_set_clip_region32(m_state->dst, &m_state->clip);
}

void Painter::PushClip(const Rect& rect) {
    // A rectangle that is not finite still gets an entry on the stack, so the matching PopClip
    // removes that entry and not the caller's outer clip.
    PixelRect r = Finite(rect) ? PixelRect::FromRect(rect) : PixelRect{};
    if (!m_clips.empty()) r = r.Intersect(m_clips.back());
    m_clips.push_back(r);
    ApplyClip();
}

void Painter::PopClip() {
    if (m_clips.empty()) return;
    m_clips.pop_back();
    ApplyClip();
}

bool Painter::Visible(const PixelRect& r) const {
    if (r.empty()) return false;
    pixman_box32_t box{r.x, r.y, r.right(), r.bottom()};
    // Partial overlap counts as visible. The test is against the region's real shape, not its
    // bounding box, so a rectangle lying between two dirty patches is reported as out of view.
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&m_state->clip), &box) !=
           PIXMAN_REGION_OUT;
}

bool Painter::Touches(const Rect& rect) const {
    return Finite(rect) && Visible(PixelRect::FromRect(rect));
}

void Painter::Clear(Color color) {
    if (!pixman_region32_not_empty(&m_state->clip)) {
        ++m_skipped;
        return;
    }
    ++m_made;
    m_target.MarkChanged();
    const pixman_color_t c = ToPixman(color);
    const pixman_box32_t all{0, 0, m_target.width(), m_target.height()};
    // The box names the whole target, but pixman cuts the fill to the clip set on the image. SRC
    // replaces the pixels instead of blending, so a transparent colour really erases.
    pixman_image_fill_boxes(PIXMAN_OP_SRC, m_state->dst, &c, 1, &all);
}

// Common path of the drawing calls. `bounds` is in target pixels and has to enclose everything
// `draw` paints, because it decides both the visibility test and the size of the scratch image.
// `draw` must add (dx, dy) to its target positions, as they are not zero when an effect is used.
template <class Draw>
void Painter::Compose(const PixelRect& bounds, const Material* material, const Draw& draw) {
    if (!Visible(bounds)) {
        ++m_skipped;
        return;
    }
    ++m_made;
    m_target.MarkChanged();
    const Shader* shader = material ? material->shader() : nullptr;
    if (!shader || shader->effect() == Shader::Effect::Default) {
        draw(m_state->dst, 0, 0);
        return;
    }
    // An effect works on what is drawn alone, in a scratch image over the visible part, and the
    // result is then laid over the target.
    const pixman_box32_t* ext = pixman_region32_extents(&m_state->clip);
    // The scratch image covers the clip's bounding box only; the exact shape is applied when the
    // result is blended into the clipped target. With bounds {10, 10, 100, 50} and a clip spanning
    // x 40..60 and y 0..200, the area is {40, 10, 20, 50} and `draw` gets the offset (-40, -10).
    const PixelRect area = bounds.Intersect({ext->x1, ext->y1, ext->x2 - ext->x1, ext->y2 - ext->y1});
    if (area.empty()) return;
    // Pixman clears the memory it allocates itself, so the scratch image starts fully transparent.
    ImageRef scratch(pixman_image_create_bits(PIXMAN_a8r8g8b8, area.width, area.height, nullptr, 0));
    if (!scratch.image) return;
    draw(scratch.image, -area.x, -area.y);

    if (shader->effect() == Shader::Effect::Gray) {
        // Grey is the drawn colour's luminance with its alpha kept: flatten onto black (colours stay
        // premultiplied), take the saturation away, then read the grey with the original alpha.
        ImageRef flat(pixman_image_create_bits(PIXMAN_a8r8g8b8, area.width, area.height, nullptr, 0));
        if (!flat.image) return;
        const pixman_color_t black{0, 0, 0, 0xffff}, grey{0x8000, 0x8000, 0x8000, 0xffff};
        const pixman_box32_t box{0, 0, area.width, area.height};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, flat.image, &black, 1, &box);
        pixman_image_composite32(PIXMAN_OP_OVER, scratch.image, nullptr, flat.image, 0, 0, 0, 0, 0, 0,
                                 area.width, area.height);
        // The saturation operator takes saturation from the source and keeps hue and luminosity of
        // what is below. Any neutral grey has zero saturation, so the exact level does not matter.
        ImageRef greySource(pixman_image_create_solid_fill(&grey));
        pixman_image_composite32(PIXMAN_OP_HSL_SATURATION, greySource.image, nullptr, flat.image, 0, 0, 0, 0,
                                 0, 0, area.width, area.height);
        // The view shares the pixels of `flat` instead of copying them, so `flat` must live
        // longer; being declared first, it is released last. The x8 format ignores the opaque
        // alpha of `flat`, and the alpha map supplies the one in the scratch image.
        ImageRef view(pixman_image_create_bits(PIXMAN_x8r8g8b8, area.width, area.height,
                                               pixman_image_get_data(flat.image),
                                               pixman_image_get_stride(flat.image)));
        if (!view.image) return;
        pixman_image_set_alpha_map(view.image, scratch.image, 0, 0);
        pixman_image_composite32(PIXMAN_OP_OVER, view.image, nullptr, m_state->dst, 0, 0, 0, 0, area.x,
                                 area.y, area.width, area.height);
        return;
    }

    // Circle cut: a hard-edged radial mask, transparent inside the radius, keeps the rest; the edge
    // is one pixel wide so a moving circle does not shimmer.
    const Vector4 centre = material->GetVector("_Center");
    const float radius = material->GetFloat("_Silder");
    // A radius of 0 or less, or a value that is not finite, leaves the mask out, and the drawing
    // is shown uncut.
    if (std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius) && radius > 0) {
        const double r = std::min<double>(radius, 1e6), outer = r + 1;
        const double cx = std::clamp<double>(centre.x, -1e6, 1e6),
                     cy = std::clamp<double>(centre.y, -1e6, 1e6);
        const pixman_point_fixed_t c{pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)};
        // Stops are fractions of `outer`. For a radius of 10, `outer` is 11 and the stops lie at
        // 9.5 / 11 = 0.864 and 10.5 / 11 = 0.955, so the mask goes from clear to opaque across the
        // one pixel around the radius. The max keeps the first stop at 0 when the radius is below
        // half a pixel.
        const pixman_gradient_stop_t stops[2] = {
            {pixman_double_to_fixed(std::max(0.0, (r - 0.5) / outer)), {0, 0, 0, 0}},
            {pixman_double_to_fixed((r + 0.5) / outer), {0xffff, 0xffff, 0xffff, 0xffff}},
        };
        ImageRef mask(
            pixman_image_create_radial_gradient(&c, &c, 0, pixman_double_to_fixed(outer), stops, 2));
        if (mask.image) {
            // Padding extends the opaque last stop outwards. Without it the gradient would be
            // transparent beyond `outer`, and everything far from the circle would vanish too.
            pixman_image_set_repeat(mask.image, PIXMAN_REPEAT_PAD);
            // IN_REVERSE multiplies the scratch image by the mask's alpha and adds no colour.
            // Starting the mask at (area.x, area.y) lines it up with the target, so the centre is
            // given in target pixels with y down, whatever part is visible.
            pixman_image_composite32(PIXMAN_OP_IN_REVERSE, mask.image, nullptr, scratch.image, area.x, area.y,
                                     0, 0, 0, 0, area.width, area.height);
        }
    }
    pixman_image_composite32(PIXMAN_OP_OVER, scratch.image, nullptr, m_state->dst, 0, 0, 0, 0, area.x, area.y,
                             area.width, area.height);
}

void Painter::FillRect(const Rect& rect, Color color, const Material* material) {
    if (!Finite(rect)) return;
    const PixelRect r = PixelRect::FromRect(rect);
    Compose(r, material, [&](pixman_image_t* dst, int dx, int dy) {
        const pixman_color_t c = ToPixman(color);
        ImageRef solid(pixman_image_create_solid_fill(&c));
        pixman_image_composite32(PIXMAN_OP_OVER, solid.image, nullptr, dst, 0, 0, 0, 0, r.x + dx, r.y + dy,
                                 r.width, r.height);
    });
}

// Draws one piece of a texture, choosing the cheapest way that fits. `dest` is in target pixels
// and (dx, dy) moves it into `dst`; the size comes from `dest` alone.
static void Blit(pixman_image_t* dst, int dx, int dy, const Texture2D& texture, const Rect& source,
                 const PixelRect& dest, Color tint) {
    if (dest.empty() || !(source.width > 0) || !(source.height > 0)) return;
    // Equal sizes and a whole-pixel origin allow a plain copy without filtering. A 64x64 source at
    // (16, 32) drawn at 64x64 qualifies; the same source at (16.5, 32) has to be resampled.
    const bool exact = source.width == dest.width && source.height == dest.height &&
                       source.x == std::floor(source.x) && source.y == std::floor(source.y);
    if (exact) {
        CompositeTinted(detail::TextureImage::Of(texture), static_cast<int>(source.x),
                        static_cast<int>(source.y), dst, dest.x + dx, dest.y + dy, dest.width, dest.height,
                        tint);
        return;
    }
    if (pixman_image_t* scaled = ScaledImageCache::instance().Get(texture, source, dest.width, dest.height)) {
        CompositeTinted(scaled, 0, 0, dst, dest.x + dx, dest.y + dy, dest.width, dest.height, tint);
        return;
    }
    // Too large to keep a copy of: scale while blending. Sampling happens in a view of just the
    // source region, so a scaled region repeats its own edge pixels instead of its neighbours'.
    const int vx = std::max(0, static_cast<int>(std::floor(source.x)));
    // The view is widened to whole pixels and kept inside the texture. A source from x = 10.5 with
    // width 20 gives columns 10 to 30, and the leftover 0.5 goes into the transform below.
    const int vy = std::max(0, static_cast<int>(std::floor(source.y)));
    const int vr = std::min(texture.width(), static_cast<int>(std::ceil(source.x + source.width)));
    const int vb = std::min(texture.height(), static_cast<int>(std::ceil(source.y + source.height)));
    if (vr <= vx || vb <= vy) return;
    auto* base =
        const_cast<std::uint32_t*>(texture.data()) + static_cast<std::size_t>(vy) * texture.width() + vx;
    // No pixels are copied: the view starts inside the texture's own memory and steps by the full
    // texture row, four bytes per pixel. It is only read from, which is why casting away const is
    // acceptable.
    ImageRef src(pixman_image_create_bits(PIXMAN_a8r8g8b8, vr - vx, vb - vy, base, texture.width() * 4));
    if (!src.image) return;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    // Pixman's transform maps destination to source, so the scale is source over destination: 200
    // texture pixels shown in 100 give 2.0.
    t.matrix[0][0] = pixman_double_to_fixed(source.width / dest.width);
    t.matrix[0][2] = pixman_double_to_fixed(source.x - vx);
    t.matrix[1][1] = pixman_double_to_fixed(source.height / dest.height);
    t.matrix[1][2] = pixman_double_to_fixed(source.y - vy);
    pixman_image_set_transform(src.image, &t);
    pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src.image, PIXMAN_REPEAT_PAD);
    CompositeTinted(src.image, 0, 0, dst, dest.x + dx, dest.y + dy, dest.width, dest.height, tint);
}

void Painter::DrawTexture(const Texture2D& texture, const Rect& source, const Rect& dest, Color tint,
                          const Material* material) {
    if (!Finite(dest) || !Finite(source)) return;
    // The source is cut to the texture but `dest` is not cut with it. A source from x = -10 with
    // width 30 keeps columns 0 to 19, and these are stretched over the whole destination.
    const Rect src{std::clamp(source.x, 0.0f, float(texture.width())),
                   std::clamp(source.y, 0.0f, float(texture.height())), 0, 0};
    Rect s = src;
    s.width = std::min(source.x + source.width, float(texture.width())) - s.x;
    s.height = std::min(source.y + source.height, float(texture.height())) - s.y;
    const PixelRect d = PixelRect::FromRect(dest);
    if (!(s.width > 0) || !(s.height > 0) || d.empty()) return;
    Compose(d, material,
            [&](pixman_image_t* dst, int dx, int dy) { Blit(dst, dx, dy, texture, s, d, tint); });
}

void Painter::DrawSprite(const Sprite& sprite, const Rect& dest, Color tint, const Material* material) {
    DrawTexture(*sprite.texture(), sprite.rect(), dest, tint, material);
}

void Painter::DrawSlicedSprite(const Sprite& sprite, const Rect& dest, Color tint, const Material* material,
                               float borderScale) {
    if (!sprite.border().any()) return DrawSprite(sprite, dest, tint, material);
    if (!Finite(dest)) return;
    if (!std::isfinite(borderScale) || !(borderScale > 0)) return;
    borderScale = std::min(borderScale, 1.0e4f);
    const PixelRect d = PixelRect::FromRect(dest);
    if (d.empty()) return;
    const Rect& s = sprite.rect();
    const SpriteBorder& b = sprite.border();
    float l = b.left * borderScale, r = b.right * borderScale, t = b.top * borderScale,
          bt = b.bottom * borderScale;
    // Shrinks both borders by one factor so that they just fill the width and keep their ratio: 20
    // and 40 in a width of 30 become 10 and 20. The height is handled the same way on its own.
    if (l + r > d.width && l + r > 0) {
        const float k = d.width / (l + r);
        l *= k, r *= k;
    }
    if (t + bt > d.height && t + bt > 0) {
        const float k = d.height / (t + bt);
        t *= k, bt *= k;
    }
    // Rounding each side on its own could make two shrunk borders overlap by a pixel.
    const int dl = std::min(static_cast<int>(std::lround(l)), d.width);
    // The second border gets what the first left over. Two borders of 2.5 in a width of 5 would
    // both round to 3; here they become 3 and 2.
    const int dr = std::min(static_cast<int>(std::lround(r)), d.width - dl);
    const int dt = std::min(static_cast<int>(std::lround(t)), d.height);
    const int db = std::min(static_cast<int>(std::lround(bt)), d.height - dt);
    // Cuts in the texture use the unscaled border, so a shrunk corner shows its whole picture
    // smaller, not a cropped part. Neighbouring pieces share a cut line, which leaves no gap or
    // overlap between them.
    const float sxs[4] = {s.x, s.x + b.left, s.x + s.width - b.right, s.x + s.width};
    const float sys[4] = {s.y, s.y + b.top, s.y + s.height - b.bottom, s.y + s.height};
    const int dxs[4] = {d.x, d.x + dl, d.right() - dr, d.right()};
    const int dys[4] = {d.y, d.y + dt, d.bottom() - db, d.bottom()};
    const Texture2D& texture = *sprite.texture();
    Compose(d, material, [&](pixman_image_t* dst, int ox, int oy) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const Rect src{sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row]};
                const PixelRect piece{dxs[col], dys[row], dxs[col + 1] - dxs[col], dys[row + 1] - dys[row]};
                // `piece` is tested without the offset because the clip is in target pixels even
                // while drawing into a scratch image. The source tests also drop a centre that has
                // no width because the sprite's borders meet or cross.
                if (piece.empty() || !(src.width > 0) || !(src.height > 0) || !Visible(piece)) continue;
                Blit(dst, ox, oy, texture, src, piece, tint);
            }
    });
}

void Painter::DrawFilledSprite(const Sprite& sprite, const Rect& dest, FillMethod method, FillOrigin origin,
                               float amount, Color tint, const Material* material) {
    if (!std::isfinite(amount)) return;
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0 || !Finite(dest)) return;
    Rect s = sprite.rect(), d = dest;
    if (method == FillMethod::Horizontal) {
        // Sprite and destination are cut by the same fraction, so the picture is cropped and not
        // squeezed. At 0.25 from the right, a sprite 100 wide drawn 200 wide shows its last 25
        // columns in the last 50 pixels.
        const float sw = s.width * amount, dw = d.width * amount;
        if (origin == FillOrigin::RightOrTop) {
            s.x += s.width - sw;
            d.x += d.width - dw;
        }
        s.width = sw, d.width = dw;
    } else {
        // y runs down, so a fill from the bottom keeps the lower part.
        const float sh = s.height * amount, dh = d.height * amount;
        if (origin == FillOrigin::LeftOrBottom) {
            s.y += s.height - sh;
            d.y += d.height - dh;
        }
        s.height = sh, d.height = dh;
    }
    DrawTexture(*sprite.texture(), s, d, tint, material);
}

void Painter::DrawText(const TextLayout& text, Vector2 origin, Color tint, const Material* material) {
    if (text.glyphs().empty() || !std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
    Rect b = text.bounds();
    b.x += origin.x, b.y += origin.y;
    const PixelRect bounds = PixelRect::FromRect(b);
    Font& font = *text.font();
    // Origin and glyph offsets are rounded separately, so the gaps between glyphs stay the same
    // wherever the text stands. With an origin of 10.4 and an offset of 5.4 the glyph is at 15,
    // not at 16 as rounding the sum would give.
    const int ox0 = ToPixel(origin.x), oy0 = ToPixel(origin.y);
    Compose(bounds, material, [&](pixman_image_t* dst, int dx, int dy) {
        Color last{-1, -1, -1, -1};
        ImageRef solid(nullptr);
        for (const PlacedGlyph& g : text.glyphs()) {
            // The reference is good until the next GetGlyph call, so it must not be kept beyond
            // this pass of the loop.
            const Glyph& glyph = font.GetGlyph(g.codePoint, g.size);
            if (!glyph.mask) continue;
            const int x = ox0 + ToPixel(g.x) + glyph.left;
            const int y = oy0 + ToPixel(g.y) - glyph.top;
            if (!Visible({x, y, glyph.width, glyph.height})) continue;
            const Color c{g.color.r * tint.r, g.color.g * tint.g, g.color.b * tint.b, g.color.a * tint.a};
            // The solid image is reused for a run of glyphs with one colour and replaced when the
            // colour changes. The -1 start value differs from ordinary colours, so the first
            // visible glyph creates the image.
            if (!(c == last)) {
                const pixman_color_t pc = ToPixman(c);
                if (solid.image) pixman_image_unref(solid.image);
                solid.image = pixman_image_create_solid_fill(&pc);
                last = c;
            }
            pixman_image_composite32(PIXMAN_OP_OVER, solid.image, static_cast<pixman_image_t*>(glyph.mask),
                                     dst, 0, 0, 0, 0, x + dx, y + dy, glyph.width, glyph.height);
        }
    });
}

}  // namespace Engine
