/*
 * Draws a nine-part framed sprite and checks, pixel by pixel, where corners, edges and centre end
 * up. Each part of the sprite has its own colour, so the colour at a pixel tells which part was
 * drawn there. The canvas scale is 2, so sizes given in units double on the screen, and the
 * borders with them.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"

namespace {

using Engine::Color32;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

// 12x12 texture pixels, a 3-pixel border: green corners, red edges, a blue centre.
std::shared_ptr<Engine::Sprite> FramedSprite() {
    auto t = std::make_shared<Engine::Texture2D>(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge = x < 3 || y < 3 || x >= 9 || y >= 9;
            const bool corner = (x < 3 || x >= 9) && (y < 3 || y >= 9);
            // Corner pixels also satisfy the edge test, so the corner has to be asked first.
            t->SetPixel(x, y, corner ? kGreen : edge ? kRed : kBlue);
        }
    return std::make_shared<Engine::Sprite>(t, Engine::Rect{0, 0, 12, 12}, Engine::Vector2{0.5f, 0.5f},
                                            Engine::SpriteBorder{3, 3, 3, 3}, "frame");
}

class UiSlicedImage : public UiTesting::UiTest {
protected:
    // A canvas laid out at half the screen's size: two pixels per unit.
    void SetUp() override {
        UiTest::SetUp();
        auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
        scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
        // The reference is 100x50 on a 200x100 screen, which gives the scale of 2.
        scaler->SetReferenceResolution({kWidth / 2.0f, kHeight / 2.0f});
    }
    Engine::Image* Sliced(Engine::Vector2 at, Engine::Vector2 size) {
        auto* image = Rect("Panel", root(), at, size)->gameObject()->AddComponent<Engine::Image>();
        image->SetSprite(FramedSprite());
        image->SetType(Engine::Image::Type::Sliced);
        return image;
    }
    Color32 Pixel(int x, int y) const { return frame->screen().GetPixel(x, y); }
};

TEST_F(UiSlicedImage, BordersGrowWithTheCanvasScaleAndTheCentreStretches) {
    Sliced({0, 0}, {40, 20});  // 80x40 pixels from (60, 30)
    player->Step(0.1f);
    ASSERT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
    // The 3-unit borders become 6 pixels. Across, the left border takes 60..65, the centre 66..133
    // and the right border 134..139; downwards the split is 30..35, 36..63 and 64..69. The points
    // sit on both sides of these limits.
    const struct {
        int x, y;
        Color32 want;
    } cases[] = {
        {60, 30, kGreen}, {65, 35, kGreen},  {66, 35, kRed},  {65, 36, kRed},  {134, 64, kGreen},
        {133, 64, kRed},  {139, 69, kGreen}, {100, 30, kRed}, {100, 35, kRed}, {100, 36, kBlue},
        {66, 36, kBlue},  {133, 63, kBlue},  {60, 50, kRed},  {139, 50, kRed}, {100, 69, kRed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.want) << c.x << "," << c.y;
    EXPECT_EQ(Pixel(59, 50).a, 0);
    EXPECT_EQ(Pixel(140, 50).a, 0);
}

// Two 3-unit borders need 6 units, but there are 4 across and 3 down, so each border shrinks to 2
// units (4 pixels) across and 1.5 (3 pixels) down.
TEST_F(UiSlicedImage, ARectangleSmallerThanTheBordersShrinksThemWithoutACentre) {
    Sliced({0, 0}, {4, 3});  // 8x6 pixels from (96, 47); the borders want 12x12
    player->Step(0.1f);
    for (int y = 47; y < 53; ++y)
        for (int x = 96; x < 104; ++x) {
            const Color32 p = Pixel(x, y);
            EXPECT_EQ(p.b, 0) << x << "," << y;  // no centre
            // Full alpha everywhere shows that the shrunken corners meet without a gap.
            EXPECT_EQ(p.a, 255) << x << "," << y;
        }
    // Each corner takes half the rectangle.
    EXPECT_EQ(Pixel(96, 47), kGreen);
    EXPECT_EQ(Pixel(103, 52), kGreen);
    // The last pixel of the upper left corner, which covers 96..99 x 47..49.
    EXPECT_EQ(Pixel(99, 49), kGreen);
}

}  // namespace
