/*
 * Paints into small RenderTextures and compares pixels with values worked out by hand, some within
 * a tolerance for rounding. A Painter is built on a target and draws within that target's dirty
 * region and its own clip stack, so before a second pass over a target the tests invalidate it and
 * then make a new Painter. Y grows downwards, with row 0 at the top. Malformed input such as NaN
 * sizes, negative widths or a surplus PopClip is expected to draw nothing or be ignored.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "RenderTestSupport.h"
#include "engine/render/Material.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"

using namespace RenderTesting;
using Engine::Color;
using Engine::Painter;
using Engine::PixelRect;
using Engine::Rect;
using Engine::RenderTexture;

namespace {

// A 12x12 sprite whose 3-pixel border is red, its centre blue: scaling shows where each part lands.
std::shared_ptr<Engine::Sprite> FramedSprite() {
    auto t = std::make_shared<Engine::Texture2D>(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge = x < 3 || y < 3 || x >= 9 || y >= 9;
            const bool corner = (x < 3 || x >= 9) && (y < 3 || y >= 9);
            // edge is true in the corners as well, so corner is tested first: corners come out
            // green, the sides between them red.
            t->SetPixel(x, y, corner ? kGreen : edge ? kRed : kBlue);
        }
    return std::make_shared<Engine::Sprite>(t, Rect{0, 0, 12, 12}, Engine::Vector2{0.5f, 0.5f},
                                            Engine::SpriteBorder{3, 3, 3, 3}, "frame");
}

}  // namespace

TEST(RenderPainter, FillsAndBlendsStraightAlphaOver) {
    RenderTexture rt(8, 8);
    Painter p(rt);
    p.Clear({0, 0, 1, 1});
    p.FillRect({2, 2, 4, 4}, {1, 0, 0, 1});
    // Each channel becomes source x alpha + target x (1 - alpha). Over red, green goes from 0 to
    // 128 while red stays 255, and the opaque target stays opaque.
    p.FillRect({4, 4, 4, 4}, {1, 1, 1, 0.5f});
    EXPECT_TRUE(PixelIs(rt, 0, 0, kBlue));
    EXPECT_TRUE(PixelIs(rt, 2, 2, kRed));
    EXPECT_TRUE(PixelIs(rt, 5, 5, {255, 128, 128, 255}, 1));  // half white over red
    EXPECT_TRUE(PixelIs(rt, 7, 7, {128, 128, 255, 255}, 1));  // half white over blue
    EXPECT_TRUE(PixelIs(rt, 1, 5, kBlue));
}

TEST(RenderPainter, DrawsTextureRegionsScaledAndTinted) {
    // Columns 0 and 1 are red, 2 and 3 white, so a source rectangle starting at x = 2 picks white
    // alone, and (6,6) in the second draw shows texture pixel (2,0).
    auto tex = std::make_shared<Engine::Texture2D>(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            tex->SetPixel(x, y, x < 2 ? kRed : kWhite);
    RenderTexture rt(8, 8);
    Painter p(rt);
    p.Clear({0, 0, 0, 1});
    // The white half scaled 1x2 -> 4x4 and tinted half-transparent green.
    p.DrawTexture(*tex, {2, 0, 2, 2}, {0, 0, 4, 4}, {0, 1, 0, 0.5f});
    EXPECT_TRUE(PixelIs(rt, 0, 0, {0, 128, 0, 255}, 1));
    EXPECT_TRUE(PixelIs(rt, 3, 3, {0, 128, 0, 255}, 1));
    EXPECT_TRUE(PixelIs(rt, 4, 0, kBlack));
    // The whole texture at its own size lands pixel for pixel.
    p.DrawTexture(*tex, {0, 0, 4, 2}, {4, 6, 4, 2});
    EXPECT_TRUE(PixelIs(rt, 5, 7, kRed));
    EXPECT_TRUE(PixelIs(rt, 6, 6, kWhite));
}

// A colour tint blends by the tint's alpha, not by its colour: red over blue is red, and half-red
// over blue is their mix, whether the texture lands as it is, scaled, or scaled on the fly.
TEST(RenderPainter, ColouredTintsBlendByTheirAlphaOverAnyBackground) {
    auto tex = std::make_shared<Engine::Texture2D>(2, 2);
    tex->Fill(kWhite);
    struct Case {
        Engine::Rect dest;
        Engine::Color tint;
        Engine::Color32 expected;
    };
    // The last row is opaque: mid grey replaces the blue background entirely, where blending by
    // the tint's colour would let some blue through.
    const Case cases[] = {
        {{0, 0, 2, 2}, {1, 0, 0, 1}, {255, 0, 0, 255}},       // as it is
        {{0, 0, 6, 6}, {1, 0, 0, 1}, {255, 0, 0, 255}},       // scaled
        {{0, 0, 6, 6}, {1, 0, 0, 0.5f}, {128, 0, 128, 255}},  // half-transparent red over blue
        {{0, 0, 6, 6}, {0.5f, 0.5f, 0.5f, 1}, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        RenderTexture rt(8, 8);
        Painter p(rt);
        p.Clear({0, 0, 1, 1});
        p.DrawTexture(*tex, {0, 0, 2, 2}, c.dest, c.tint);
        EXPECT_TRUE(PixelIs(rt, 1, 1, c.expected, 2)) << c.tint.r << "," << c.tint.g << "," << c.tint.a;
        EXPECT_TRUE(PixelIs(rt, 7, 7, {0, 0, 255, 255}));
    }
}

TEST(RenderPainter, NineSliceKeepsCornersAndStretchesTheRest) {
    auto sprite = FramedSprite();
    RenderTexture rt(40, 20);
    Painter p(rt);
    p.Clear({0, 0, 0, 0});
    p.DrawSlicedSprite(*sprite, {0, 0, 40, 20});
    // Corners stay 3x3 exactly; edges stay 3 thick; the centre fills the rest.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {37, 0}, {39, 2}, {0, 17}, {2, 19}, {37, 17}, {39, 19}})
        EXPECT_TRUE(PixelIs(rt, x, y, kGreen)) << x << "," << y;
    // The points sit right against the corners: with 3 pixel corners on a 40x20 target, the top
    // edge's red starts at x = 3 and ends at x = 36.
    for (auto [x, y] : {std::pair{3, 0}, {20, 2}, {36, 1}, {0, 10}, {2, 10}, {39, 10}, {20, 17}, {20, 19}})
        EXPECT_TRUE(PixelIs(rt, x, y, kRed)) << x << "," << y;
    for (auto [x, y] : {std::pair{4, 4}, {20, 10}, {35, 15}})
        EXPECT_TRUE(PixelIs(rt, x, y, kBlue)) << x << "," << y;

    // Smaller than its borders: they shrink in proportion, leaving no centre.
    RenderTexture small(4, 4);
    Painter ps(small);
    ps.Clear({0, 0, 0, 0});
    // Borders of 3 + 3 do not fit in 4, so both shrink by 4/6 to 2 and meet. The centre is the one
    // blue part, so no pixel may hold blue.
    ps.DrawSlicedSprite(*sprite, {0, 0, 4, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(small.GetPixel(x, y).b, 0) << x << "," << y;
}

TEST(RenderPainter, ShrunkBordersMeetWithoutOverlapping) {
    // Left border red, right border blue, 3 pixels each: at 5 pixels wide each shrinks to 2.5, and
    // rounding must not let the right one cover the left one's last column.
    auto t = std::make_shared<Engine::Texture2D>(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            t->SetPixel(x, y, x < 3 ? kRed : x >= 5 ? kBlue : kWhite);
    const Engine::Sprite sprite(t, Rect{0, 0, 8, 4}, {0.5f, 0.5f}, Engine::SpriteBorder{3, 0, 3, 0});
    RenderTexture rt(5, 4);
    Painter p(rt);
    p.Clear({0, 0, 0, 0});
    p.DrawSlicedSprite(sprite, {0, 0, 5, 4});
    // Counts red pixels in columns 0 to 2. The seam at 2.5 rounds to 3, so the left border keeps
    // three columns and the right one gets the last two.
    const int reds = (rt.GetPixel(0, 1).r > 200) + (rt.GetPixel(1, 1).r > 200) + (rt.GetPixel(2, 1).r > 200);
    EXPECT_EQ(reds, 3);
    EXPECT_TRUE(PixelIs(rt, 3, 1, kBlue));
    EXPECT_TRUE(PixelIs(rt, 4, 1, kBlue));

    // Twice the border scale doubles the corners; a scale that is no size draws nothing.
    RenderTexture wide(40, 20);
    Painter pw(wide);
    pw.Clear({0, 0, 0, 0});
    // Scale 2 turns 3 pixel corners into 6: the left ones cover columns 0 to 5, the right ones
    // start at 34, and the lower ones start at row 14.
    pw.DrawSlicedSprite(*FramedSprite(), {0, 0, 40, 20}, Engine::Color::white(), nullptr, 2);
    EXPECT_TRUE(PixelIs(wide, 5, 5, kGreen));
    EXPECT_TRUE(PixelIs(wide, 6, 5, kRed));
    EXPECT_TRUE(PixelIs(wide, 34, 14, kGreen));
    EXPECT_TRUE(PixelIs(wide, 33, 14, kRed));
    EXPECT_TRUE(PixelIs(wide, 20, 10, kBlue));
    RenderTexture none(8, 4);
    Painter pn(none);
    pn.Clear({0, 0, 0, 0});
    for (float scale : {0.0f, -1.0f, NAN, INFINITY})
        pn.DrawSlicedSprite(sprite, {0, 0, 8, 4}, Engine::Color::white(), nullptr, scale);
    EXPECT_EQ(none.GetPixel(0, 0).a, 0);
}

TEST(RenderPainter, FillAmountCutsFromTheOrigin) {
    auto tex = std::make_shared<Engine::Texture2D>(10, 10);
    tex->Fill(kWhite);
    Engine::Sprite sprite(tex, {0, 0, 10, 10});
    // filled is where white is expected: 0.3 of 10 from the right starts at x = 7, and 0.6 from
    // the bottom at y = 4. The amount above 1 fills everything; 0 and NaN fill nothing, given as
    // an empty rectangle.
    struct Case {
        Engine::FillMethod method;
        Engine::FillOrigin origin;
        float amount;
        PixelRect filled;
    } cases[] = {
        {Engine::FillMethod::Horizontal, Engine::FillOrigin::LeftOrBottom, 0.3f, {0, 0, 3, 10}},
        {Engine::FillMethod::Horizontal, Engine::FillOrigin::RightOrTop, 0.3f, {7, 0, 3, 10}},
        {Engine::FillMethod::Vertical, Engine::FillOrigin::LeftOrBottom, 0.6f, {0, 4, 10, 6}},
        {Engine::FillMethod::Vertical, Engine::FillOrigin::RightOrTop, 0.6f, {0, 0, 10, 6}},
        {Engine::FillMethod::Horizontal, Engine::FillOrigin::LeftOrBottom, 0, {}},
        {Engine::FillMethod::Horizontal, Engine::FillOrigin::LeftOrBottom, 1.5f, {0, 0, 10, 10}},
        {Engine::FillMethod::Vertical, Engine::FillOrigin::LeftOrBottom, NAN, {}},
    };
    for (const Case& c : cases) {
        RenderTexture rt(10, 10);
        Painter p(rt);
        p.Clear({0, 0, 0, 1});
        p.DrawFilledSprite(sprite, {0, 0, 10, 10}, c.method, c.origin, c.amount);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in =
                    x >= c.filled.x && x < c.filled.right() && y >= c.filled.y && y < c.filled.bottom();
                ASSERT_TRUE(PixelIs(rt, x, y, in ? kWhite : kBlack)) << "amount " << c.amount;
            }
    }
}

TEST(RenderPainter, GrayKeepsLuminanceAndAlpha) {
    RenderTexture rt(4, 1);
    Painter p(rt);
    p.Clear({0, 0, 0, 0});
    Engine::Material gray(Engine::Shader::Find("UI/Gray"));
    p.FillRect({0, 0, 1, 1}, {1, 0, 0, 1}, &gray);
    p.FillRect({1, 0, 1, 1}, {0, 1, 0, 1}, &gray);
    // Over a transparent pixel the source colour is kept whole and alpha carries the half: 0.11 x
    // 255 gives 28, not 14, with alpha 128.
    p.FillRect({2, 0, 1, 1}, {0, 0, 1, 0.5f}, &gray);
    p.FillRect({3, 0, 1, 1}, {1, 1, 1, 1}, &gray);
    // Luminance 0.3 R + 0.59 G + 0.11 B.
    EXPECT_TRUE(PixelIs(rt, 0, 0, {77, 77, 77, 255}, 1));
    EXPECT_TRUE(PixelIs(rt, 1, 0, {150, 150, 150, 255}, 1));
    EXPECT_TRUE(PixelIs(rt, 2, 0, {28, 28, 28, 128}, 2));
    EXPECT_TRUE(PixelIs(rt, 3, 0, kWhite, 1));
}

TEST(RenderPainter, CircleCutLeavesTheDiscTransparent) {
    RenderTexture rt(40, 40);
    Painter p(rt);
    p.Clear({0, 0, 1, 1});
    Engine::Material cut(Engine::Shader::Find("UI/CircleCut"));
    cut.SetVector("_Center", {20, 16, 0, 0});
    cut.SetFloat("_Silder", 8);
    p.FillRect({0, 0, 40, 40}, {0, 0, 0, 0.75f}, &cut);
    // Black at 0.75 leaves a quarter of the blue: 255 x 0.25 is about 64.
    const Engine::Color32 shaded{0, 0, 64, 255};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Distance is taken from the pixel's centre, hence the 0.5. The band from 7.4 to 8.6
            // around the radius of 8 is left unchecked, since edge pixels there may be partly
            // covered.
            const float d = std::hypot(x + 0.5f - 20, y + 0.5f - 16);
            if (d < 7.4f) {
                ASSERT_TRUE(PixelIs(rt, x, y, kBlue)) << "inside";
            } else if (d > 8.6f) {
                ASSERT_TRUE(PixelIs(rt, x, y, shaded, 1)) << "outside";
            }
        }
}

TEST(RenderPainter, ClipStackIntersectsAndPops) {
    RenderTexture rt(10, 10);
    Painter p(rt);
    p.Clear({0, 0, 0, 1});
    p.PushClip({2, 2, 6, 6});
    p.PushClip({5, 0, 10, 10});  // intersects to x 5..8, y 2..8
    p.FillRect({0, 0, 10, 10}, {1, 1, 1, 1});
    p.PopClip();
    p.FillRect({0, 0, 3, 3}, {1, 0, 0, 1});  // only (2,2) lies inside the outer clip
    p.PopClip();
    p.PopClip();  // one too many: ignored
    // With the stack empty again, a pixel outside both former clips can be painted, so the surplus
    // pop did no harm.
    p.FillRect({9, 9, 1, 1}, {0, 1, 0, 1});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            Engine::Color32 want = kBlack;
            if (x >= 5 && x < 8 && y >= 2 && y < 8) want = kWhite;
            if (x == 2 && y == 2) want = kRed;
            if (x == 9 && y == 9) want = kGreen;
            ASSERT_TRUE(PixelIs(rt, x, y, want));
        }
}

TEST(RenderPainter, PaintsOnlyTheDirtyRegionAndSkipsDrawsOutsideIt) {
    RenderTexture rt(20, 20);
    {
        // The scope ends this Painter before the dirty region is cleared, so the next one starts
        // with nothing to paint.
        Painter first(rt);
        first.Clear({0, 0, 0, 1});
    }
    rt.dirty().Clear();
    {
        Painter still(rt);
        still.Clear({1, 1, 1, 1});
        still.FillRect({0, 0, 20, 20}, {1, 0, 0, 1});
        // Clear counts as a draw too, so two calls are skipped.
        EXPECT_EQ(still.drawsMade(), 0);
        EXPECT_EQ(still.drawsSkipped(), 2);
    }
    EXPECT_TRUE(PixelIs(rt, 10, 10, kBlack));

    rt.Invalidate(PixelRect{4, 4, 2, 2});
    rt.Invalidate(PixelRect{15, 15, 10, 10});  // kept inside the target
    // x plus width would overflow an int here; the rectangle is off the target and must add
    // nothing. The next one has zero width and adds nothing either.
    rt.Invalidate(PixelRect{INT_MAX - 1, 0, INT_MAX, 5});
    rt.Invalidate(PixelRect{-5, -5, 0, 30});
    // The bounds run from 4 to 20 and span the gap between the two regions. Painting and Touches
    // go by the regions themselves, so (8,8) is within the bounds but not dirty.
    EXPECT_EQ(rt.dirty().bounds(), (PixelRect{4, 4, 16, 16}));
    Painter p(rt);
    p.FillRect({0, 0, 3, 3}, {0, 1, 0, 1});    // misses both: skipped
    p.FillRect({0, 0, 20, 20}, {1, 1, 1, 1});  // covers both: only they change
    EXPECT_EQ(p.drawsSkipped(), 1);
    EXPECT_EQ(p.drawsMade(), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool dirty = (x >= 4 && x < 6 && y >= 4 && y < 6) || (x >= 15 && y >= 15);
            ASSERT_TRUE(PixelIs(rt, x, y, dirty ? kWhite : kBlack)) << x << "," << y;
        }
    EXPECT_TRUE(p.Touches({5, 5, 1, 1}));
    EXPECT_FALSE(p.Touches({8, 8, 4, 4}));
}

TEST(RenderPainter, NonFiniteAndEmptyRectanglesDrawNothing) {
    RenderTexture rt(4, 4);
    Painter p(rt);
    p.Clear({0, 0, 0, 1});
    auto tex = std::make_shared<Engine::Texture2D>(2, 2);
    tex->Fill(kWhite);
    p.FillRect({NAN, 0, 4, 4}, {1, 1, 1, 1});
    p.FillRect({0, 0, INFINITY, 4}, {1, 1, 1, 1});
    p.FillRect({0, 0, -4, 4}, {1, 1, 1, 1});
    // An empty source rectangle, and below it one wholly outside the 2x2 texture, leave nothing to
    // sample.
    p.DrawTexture(*tex, {0, 0, 0, 2}, {0, 0, 4, 4});
    p.DrawTexture(*tex, {5, 5, 2, 2}, {0, 0, 4, 4});
    // A clip with a NaN side acts as an empty one, so the full-size fill after it paints nothing.
    p.PushClip({0, 0, NAN, 1});
    p.FillRect({0, 0, 4, 4}, {1, 1, 1, 1});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_TRUE(PixelIs(rt, x, y, kBlack));
}

TEST(RenderPainter, ScaledCopiesFollowTheTexturesPixels) {
    auto tex = std::make_shared<Engine::Texture2D>(2, 2);
    tex->Fill(kRed);
    RenderTexture rt(8, 8);
    {
        Painter p(rt);
        p.DrawTexture(*tex, {0, 0, 2, 2}, {0, 0, 8, 8});
    }
    EXPECT_TRUE(PixelIs(rt, 4, 4, kRed));
    // Same texture, same size, new pixels: a scaled copy kept from the first draw must not be used
    // again.
    tex->Fill(kGreen);
    // Marks the whole target for repainting, so the second draw is not skipped as unchanged.
    rt.InvalidateAll();
    {
        Painter p(rt);
        p.DrawTexture(*tex, {0, 0, 2, 2}, {0, 0, 8, 8});
    }
    EXPECT_TRUE(PixelIs(rt, 4, 4, kGreen));

    // A render texture drawn into is a source that changes too.
    RenderTexture canvas(2, 2);
    RenderTexture out(6, 6);
    // The Painter ends with the lambda, so the canvas is finished before copyCanvas reads it as a
    // source.
    const auto paintCanvas = [&](Color c) {
        canvas.InvalidateAll();
        Painter p(canvas);
        p.Clear(c);
    };
    const auto copyCanvas = [&] {
        out.InvalidateAll();
        Painter p(out);
        p.DrawTexture(canvas, {0, 0, 2, 2}, {0, 0, 6, 6});
    };
    paintCanvas({0, 0, 1, 1});
    copyCanvas();
    EXPECT_TRUE(PixelIs(out, 3, 3, kBlue));
    paintCanvas({1, 1, 1, 1});
    copyCanvas();
    EXPECT_TRUE(PixelIs(out, 3, 3, kWhite));
}

TEST(RenderPainter, TextFarOutsideTheTargetIsSkipped) {
    Engine::TextSettings s;
    // Centring in a box this large puts the glyphs near 5e29, far beyond what an int can hold, so
    // they have to be dropped before any conversion to pixel positions.
    s.size = {1e30f, 1e30f};
    s.alignment = Engine::TextAnchor::MiddleCenter;
    auto text = Engine::TextLayout::Layout("far away", s);
    RenderTexture rt(8, 8);
    Painter p(rt);
    p.Clear({0, 0, 0, 1});
    p.DrawText(text, {0, 0});
    p.DrawText(text, {-3e38f, 3e38f});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(PixelIs(rt, x, y, kBlack));
}
