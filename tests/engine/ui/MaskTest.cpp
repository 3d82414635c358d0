/*
 * Checks that a mask limits both what its descendants draw and where the pointer can hit them, by
 * reading screen pixels and raycasting at the same spots. Each test builds a 40x20 viewport in the
 * middle of the screen, pixels 80..120 x 40..60, with a child reaching past it. Changes to a mask
 * or to positions are followed by a player step before pixels are read, since the picture is made
 * during the step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTestSupport.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"

namespace {

using Engine::Color32;
using Engine::Vector2;

constexpr Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

class UiMask : public UiTesting::UiTest {
protected:
    // The screen is 200x100; canvas units are pixels, centred: (0, 0) is pixel (100, 50).
    Engine::Image* Box(const std::string& name, Engine::Transform* parent, Vector2 at, Vector2 size,
                       Engine::Color color) {
        auto* image = Rect(name, parent, at, size)->gameObject()->AddComponent<Engine::Image>();
        image->SetColor(color);
        return image;
    }
    Color32 Pixel(int x, int y) const { return frame->screen().GetPixel(x, y); }
    // Screen positions are y up; pixels y down.
    std::vector<Engine::Graphic*> HitsAtPixel(int x, int y) const {
        // Aims at the pixel's centre. On the 100-pixel-high screen, row 40 becomes y = 59.5.
        return Engine::EventSystem::RaycastAll({x + 0.5f, kHeight - y - 0.5f});
    }
};

TEST_F(UiMask, ChildrenDrawAndAreHitOnlyInsideTheMask) {
    // A 40x20 viewport (pixels 80..120 x 40..60) over a 100x60 red child.
    Engine::Image* viewport = Box("Viewport", root(), {0, 0}, {40, 20}, {0, 0, 1, 1});
    viewport->gameObject()->AddComponent<Engine::Mask>();
    Engine::Image* content = Box("Content", viewport->transform(), {0, 0}, {100, 60}, {1, 0, 0, 1});
    player->Step(0.1f);
    // The right and bottom edges are exclusive: 119 and 59 are in, 120 and 60 are out. (55, 25)
    // lies within the child's own 50..150 x 20..80, so the mask is what keeps it empty.
    const struct {
        int x, y;
        bool inside;
    } points[] = {{80, 40, true},   {119, 59, true},  {100, 50, true},  {79, 50, false},
                  {120, 50, false}, {100, 39, false}, {100, 60, false}, {55, 25, false}};
    for (const auto& p : points) {
        EXPECT_EQ(Pixel(p.x, p.y), p.inside ? kRed : Color32{}) << p.x << "," << p.y;
        const auto hits = HitsAtPixel(p.x, p.y);
        // Other graphics may be in the list too, so the child is counted by pointer; exactly one
        // also rules out a duplicate hit.
        EXPECT_EQ(std::count(hits.begin(), hits.end(), content), p.inside ? 1 : 0) << p.x << "," << p.y;
    }

    // A mask inside the mask cuts to what both leave; a graphic that is not maskable draws whole.
    auto* inner = Rect("Inner", content->transform(), {30, 0}, {40, 10});
    // This mask sits on a bare rectangle without an image, and still clips.
    inner->gameObject()->AddComponent<Engine::Mask>();
    Box("Deep", inner, {0, 0}, {100, 100}, {0, 1, 0, 1});
    // Covers pixels 95..105 x 80..90, wholly below the viewport, so it shows only if the mask is
    // ignored.
    Engine::Image* free = Box("Free", viewport->transform(), {0, -35}, {10, 10}, {1, 1, 0, 1});
    free->SetMaskable(false);
    player->Step(0.1f);
    EXPECT_EQ(Pixel(119, 50), kGreen);  // inner spans 110..150, the viewport ends at 120
    EXPECT_EQ(Pixel(109, 50), kRed);
    EXPECT_EQ(Pixel(121, 50).a, 0);
    EXPECT_EQ(Pixel(119, 44), kRed);  // inner spans 45..55
    EXPECT_EQ(Pixel(100, 85), (Color32{255, 255, 0, 255}));
    const auto hits = HitsAtPixel(100, 85);
    EXPECT_NE(std::find(hits.begin(), hits.end(), free), hits.end());

    // Without the mask the child is whole again.
    viewport->GetComponent<Engine::Mask>()->SetEnabled(false);
    player->Step(0.1f);
    EXPECT_EQ(Pixel(55, 25), kRed);
}

TEST_F(UiMask, AHiddenMaskGraphicClipsAndIsHitButDoesNotShow) {
    Engine::Image* viewport = Box("Viewport", root(), {0, 0}, {40, 20}, {0, 0, 1, 1});
    Box("Content", viewport->transform(), {-20, 0}, {40, 20}, {1, 0, 0, 1});  // covers the left half
    auto* mask = viewport->gameObject()->AddComponent<Engine::Mask>();
    player->Step(0.1f);
    EXPECT_EQ(Pixel(110, 50), kBlue);
    mask->SetShowMaskGraphic(false);
    player->Step(0.1f);
    EXPECT_EQ(Pixel(110, 50).a, 0);
    EXPECT_EQ(Pixel(90, 50), kRed);
    // The content spans 60..100, so this pixel is inside it but left of the viewport: hiding the
    // mask's graphic must not stop the clipping.
    EXPECT_EQ(Pixel(70, 50).a, 0);
    const auto hits = HitsAtPixel(110, 50);
    EXPECT_NE(std::find(hits.begin(), hits.end(), viewport), hits.end());
    mask->SetShowMaskGraphic(true);
    player->Step(0.1f);
    EXPECT_EQ(Pixel(110, 50), kBlue);
}

TEST_F(UiMask, ContentMovingUnderAMaskRepaintsOnlyTheMask) {
    auto* viewport = Rect("Viewport", root(), {0, 0}, {40, 20});
    viewport->gameObject()->AddComponent<Engine::Mask>();
    Engine::Image* content = Box("Content", viewport, {0, 0}, {400, 400}, {1, 0, 0, 1});
    player->Step(0.1f);
    // The content is so large that it still fills the viewport after moving up 30, and nothing
    // outside the mask may count as changed.
    static_cast<Engine::RectTransform*>(content->transform())->SetAnchoredPosition({0, 30});
    player->Step(0.1f);
    // With no changed rectangles the loop below would pass without checking anything.
    ASSERT_FALSE(frame->changedRects().empty());
    // A rectangle equals its intersection with the mask's pixels exactly when it lies inside them.
    for (const Engine::PixelRect& r : frame->changedRects())
        EXPECT_EQ(r.Intersect({80, 40, 40, 20}), r) << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

}  // namespace
