/*
 * Checks UI layout and drawing: how a scaler turns a screen size into a canvas scale, which pixels
 * a frame repaints and in what order canvases cover each other. The drawing tests build rectangles
 * under a 200 by 100 overlay canvas, step the player so that a frame is drawn, then read changed
 * rectangles and pixels back from the fixture's frame renderer. Layout offsets count y upwards,
 * while pixels count y down from the top left, so expected rectangles flip the vertical axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "UiTestSupport.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace {

using Engine::Color;
using Engine::PixelRect;
using Engine::Vector2;

class UiCanvas : public UiTesting::UiTest {
protected:
    // The union of what the last frame repainted.
    PixelRect Changed() const {
        PixelRect u;
        for (const PixelRect& r : frame->changedRects()) {
            if (u.empty()) {
                u = r;
            } else {
                const int l = std::min(u.x, r.x), t = std::min(u.y, r.y);
                const int rr = std::max(u.right(), r.right()), b = std::max(u.bottom(), r.bottom());
                u = {l, t, rr - l, b - t};
            }
        }
        return u;
    }
    // Adds up the rectangles one by one, so a gap between them does not count, unlike in
    // Changed(). Two separate 20 by 10 rectangles give 400, even when the box around them covers
    // 800. Overlapping rectangles would count twice.
    long long ChangedArea() const {
        long long a = 0;
        for (const PixelRect& r : frame->changedRects())
            a += static_cast<long long>(r.width) * r.height;
        return a;
    }
    Engine::Color32 Pixel(int x, int y) const { return frame->screen().GetPixel(x, y); }
};

// A match of 0 follows the width and 1 the height.
struct ScaleCase {
    const char* name;
    Engine::ScaleMode mode;
    float factor;
    Vector2 reference;
    float match;
    Vector2 screen;
    float scale;
};

TEST(UiCanvasScaler, ScaleFollowsTheReferenceResolution) {
    using M = Engine::ScaleMode;
    // The blend row has a width ratio of 1280 / 1280 = 1 and a height ratio of 360 / 720 = 0.5.
    // Halfway between their logarithms is sqrt(0.5), about 0.707, where a plain average would give
    // 0.75. A match of 7 acts as 1, a reference of zero size gives scale 1, and a zero or NaN
    // factor ends at the floor of 0.001.
    const ScaleCase cases[] = {
        {"constant", M::ConstantPixelSize, 2, {}, 0, {640, 360}, 2},
        {"half the width", M::ScaleWithScreenSize, 1, {1280, 720}, 0, {640, 360}, 0.5f},
        {"match width", M::ScaleWithScreenSize, 1, {1280, 720}, 0, {1280, 360}, 1},
        {"match height", M::ScaleWithScreenSize, 1, {1280, 720}, 1, {1280, 360}, 0.5f},
        {"blend in log space", M::ScaleWithScreenSize, 1, {1280, 720}, 0.5f, {1280, 360}, std::sqrt(0.5f)},
        {"match clamped", M::ScaleWithScreenSize, 1, {1280, 720}, 7, {1280, 360}, 0.5f},
        {"no reference", M::ScaleWithScreenSize, 1, {0, 0}, 0, {1280, 360}, 1},
        {"zero factor", M::ConstantPixelSize, 0, {}, 0, {640, 360}, 1e-3f},
        {"not a number", M::ConstantPixelSize, NAN, {}, 0, {640, 360}, 1e-3f},
    };
    Testing::TempDir dir;
    Engine::PlayerOptions options;
    options.packagePath = (dir / "package").string();
    options.dataPath = (dir / "data").string();
    std::filesystem::create_directories(options.packagePath);
    Engine::Player player(options);
    auto* scaler = Engine::GameObject::CreateWithRect()->AddComponent<Engine::CanvasScaler>();
    // One scaler serves every row, so each row sets all four properties and nothing carries over
    // from the one before.
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        scaler->SetUiScaleMode(c.mode);
        scaler->SetScaleFactor(c.factor);
        scaler->SetReferenceResolution(c.reference);
        scaler->SetMatchWidthOrHeight(c.match);
        EXPECT_NEAR(scaler->ScaleFor(c.screen), c.scale, 1e-5);
    }
}

TEST_F(UiCanvas, ScaledCanvasLaysOutAtTheReferenceSize) {
    auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
    scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({400, 200});
    auto* corner = Rect("Corner", root(), {-4, -2}, {40, 20});
    // Rect() starts with centred anchors. Moving both anchors and the pivot to the top right makes
    // the same offset count from that corner, so (-4, -2) leaves 4 units free on the right and 2
    // above.
    corner->SetAnchorMin({1, 1});
    corner->SetAnchorMax({1, 1});
    corner->SetPivot({1, 1});
    auto* image = corner->gameObject()->AddComponent<Engine::Image>();
    player->Step(0.1f);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    EXPECT_EQ(canvas->rectTransform()->rect().width, 400);
    const Engine::Rect px = canvas->PixelRectOf(*corner);
    // At scale 0.5 the 40 by 20 rectangle covers 20 by 10 pixels. Its right edge is 4 * 0.5 = 2
    // pixels inside 200, so it starts at 198 - 20 = 178, and its top is at 2 * 0.5 = 1.
    EXPECT_EQ(px, (Engine::Rect{178, 1, 20, 10}));
    EXPECT_EQ(Pixel(180, 5), (Engine::Color32{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(170, 5).a, 0);

    // A larger frame scales the canvas up and the corner stays in its corner.
    frame->Resize(400, 200);
    player->Step(0.1f);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
    EXPECT_EQ(canvas->PixelRectOf(*corner), (Engine::Rect{356, 2, 40, 20}));
    (void)image;
}

// Without a frame renderer, so the canvases draw to the screen's size.
class UiCanvasFit : public Testing::PlayerTest {};

TEST_F(UiCanvasFit, ARootCanvasFitsItsScreenWhenEnabledAndWhenTheScreenChanges) {
    Engine::Screen::SetResolution(400, 300);
    Engine::GameObject* go = Engine::GameObject::CreateWithRect("Canvas");
    go->AddComponent<Engine::Canvas>();
    auto* rt = static_cast<Engine::RectTransform*>(go->transform());
    // No frame has been drawn: the rectangle is the screen's already.
    EXPECT_EQ(rt->rect().width, 400);
    EXPECT_EQ(rt->rect().height, 300);
    auto* scaler = go->AddComponent<Engine::CanvasScaler>();
    scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({800, 600});
    EXPECT_EQ(rt->rect().width, 800);
    Engine::Screen::SetResolution(200, 150);
    EXPECT_EQ(rt->rect().width, 800);
    // Corner 2 is the top right one. In world units it lies at 800 * 0.25 = 200 and 600 * 0.25 =
    // 150, so the scale changed while the layout size stayed at the reference.
    EXPECT_EQ(rt->GetWorldCorners()[2].x, 200);
    EXPECT_EQ(rt->GetWorldCorners()[2].y, 150);
    scaler->SetEnabled(false);
    EXPECT_EQ(rt->rect().width, 200);
}

TEST_F(UiCanvas, OnlyWhatChangedIsRepainted) {
    auto* a = Rect("A", root(), {-50, 0}, {20, 10});
    auto* imageA = a->gameObject()->AddComponent<Engine::Image>();
    auto* b = Rect("B", root(), {50, 0}, {30, 30});
    b->gameObject()->AddComponent<Engine::Image>()->SetColor({0, 0, 1, 1});
    player->Step(0.1f);
    EXPECT_EQ(Changed(), (PixelRect{0, 0, UiTest::kWidth, UiTest::kHeight}));  // the first frame is whole

    player->Step(0.1f);
    EXPECT_TRUE(frame->changedRects().empty()) << "a still frame repaints nothing";

    imageA->SetColor({1, 0, 0, 1});
    player->Step(0.1f);
    // A's centre is 50 left of the canvas centre (100, 50), so it covers x 40 to 60 and y 45 to
    // 55.
    EXPECT_EQ(Changed(), (PixelRect{40, 45, 20, 10}));
    EXPECT_EQ(Pixel(50, 50), (Engine::Color32{255, 0, 0, 255}));

    a->SetAnchoredPosition({-50, 30});  // 30 up: 30 pixels nearer the top
    player->Step(0.1f);
    EXPECT_EQ(Changed(), (PixelRect{40, 15, 20, 40}));
    EXPECT_EQ(ChangedArea(), 2 * 20 * 10) << "the old and the new place, nothing between";
    // No camera draws a background here, so a cleared pixel is fully transparent.
    EXPECT_EQ(Pixel(50, 50).a, 0);
    EXPECT_EQ(Pixel(50, 20), (Engine::Color32{255, 0, 0, 255}));

    b->gameObject()->SetActive(false);
    player->Step(0.1f);
    EXPECT_EQ(Changed(), (PixelRect{135, 35, 30, 30}));
    EXPECT_EQ(Pixel(150, 50).a, 0);

    // A label repaints the box around its old and its new glyphs, within its own row.
    auto* label = Rect("Label", root(), {0, -36}, {100, 24});
    auto* text = label->gameObject()->AddComponent<Engine::Text>();
    text->SetText("1");
    player->Step(0.1f);
    text->SetText("12345");
    player->Step(0.1f);
    const PixelRect textChange = Changed();
    // The label's box is (50, 74) to (150, 98); glyph ink may reach a few pixels past it.
    EXPECT_EQ(textChange.Intersect({44, 68, 112, 32}), textChange);
    EXPECT_FALSE(textChange.empty());
    EXPECT_LT(textChange.width, 100) << "five digits are narrower than the box";

    // Growing the parent moves what is anchored to it.
    b->gameObject()->SetActive(true);
    // This step takes up the repaint from switching B on, so the next one shows only the move.
    player->Step(0.1f);
    b->SetAnchorMin({1, 0.5f});
    b->SetAnchorMax({1, 0.5f});
    b->SetAnchoredPosition({-15, 0});
    player->Step(0.1f);
    // B moves from x 135 to 165 over to 170 to 200, because its centre is now 15 left of the right
    // edge. The box around both is 200 - 135 = 65 wide.
    EXPECT_EQ(Changed(), (PixelRect{135, 35, 65, 30}));
}

TEST_F(UiCanvas, DestroyedGraphicsLeaveTheBackgroundBehind) {
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    camera->SetBackgroundColor({0, 1, 0, 1});
    auto* a = Rect("A", root(), {0, 0}, {20, 10});
    a->gameObject()->AddComponent<Engine::Image>();
    player->Step(0.1f);
    EXPECT_EQ(Pixel(100, 50), (Engine::Color32{255, 255, 255, 255}));
    Engine::Object::Destroy(a->gameObject());
    player->Step(0.1f);
    EXPECT_EQ(Changed(), (PixelRect{90, 45, 20, 10}));
    EXPECT_EQ(Pixel(100, 50), (Engine::Color32{0, 255, 0, 255}));
}

TEST_F(UiCanvas, CanvasesDrawInSortingOrderOverCameraCanvases) {
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    camera->SetBackgroundColor({0, 0, 0, 1});
    Engine::GameObject* under = Engine::GameObject::CreateWithRect("Under");
    auto* underCanvas = under->AddComponent<Engine::Canvas>();
    underCanvas->SetRenderMode(Engine::RenderMode::ScreenSpaceCamera);
    underCanvas->SetWorldCamera(camera);
    underCanvas->SetSortingOrder(100);  // orders count within a camera; overlays are above cameras
    Rect("Blue", under->transform(), {0, 0}, {40, 40})
        ->gameObject()
        ->AddComponent<Engine::Image>()
        ->SetColor({0, 0, 1, 1});

    Engine::GameObject* top = Engine::GameObject::CreateWithRect("Top");
    top->AddComponent<Engine::Canvas>()->SetSortingOrder(5);
    Rect("Red", top->transform(), {0, 0}, {20, 20})
        ->gameObject()
        ->AddComponent<Engine::Image>()
        ->SetColor({1, 0, 0, 1});
    Rect("White", root(), {10, 0}, {20, 20})->gameObject()->AddComponent<Engine::Image>();

    player->Step(0.1f);
    // All three images cover (100, 50). At (115, 50) only White and Blue overlap, and (100, 35) is
    // reached by Blue alone, which spans y 30 to 70.
    EXPECT_EQ(Pixel(100, 50), (Engine::Color32{255, 0, 0, 255}));      // sorting order 5 over 0
    EXPECT_EQ(Pixel(115, 50), (Engine::Color32{255, 255, 255, 255}));  // overlay 0 over the camera's
    EXPECT_EQ(Pixel(100, 35), (Engine::Color32{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(5, 5), (Engine::Color32{0, 0, 0, 255}));

    // The list runs in drawing order, back to front: the camera's canvas first despite its order
    // of 100, then the fixture's at 0, which leaves Top last.
    const std::vector<Engine::Canvas*> order = Engine::Canvas::allCanvases();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], underCanvas);
    EXPECT_EQ(order[1], canvas);
}

std::shared_ptr<Engine::Sprite> FramedSprite() {
    auto tex = std::make_shared<Engine::Texture2D>(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The edge is 4 pixels wide on each side, as wide as the sprite border below, so
            // slicing keeps the frame's thickness while the middle stretches.
            const bool edge = x < 4 || y < 4 || x >= 12 || y >= 12;
            tex->SetPixel(x, y,
                          edge ? Engine::Color32{230, 200, 90, 255} : Engine::Color32{40, 60, 120, 255});
        }
    return std::make_shared<Engine::Sprite>(tex, Engine::Rect{0, 0, 16, 16}, Vector2{0.5f, 0.5f},
                                            Engine::SpriteBorder{4, 4, 4, 4});
}

TEST_F(UiCanvas, PanelScreenLooksAsExpected) {
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    camera->SetBackgroundColor({0.1f, 0.1f, 0.1f, 1});
    // With anchors stretched to the parent's corners, the size is a difference from the parent's:
    // -20 makes the panel 180 by 80, 10 pixels inside the frame on each side.
    auto* panel = Rect("Panel", root(), {0, 0}, {-20, -20});
    panel->SetAnchorMin({0, 0});
    panel->SetAnchorMax({1, 1});
    auto* frameImage = panel->gameObject()->AddComponent<Engine::Image>();
    frameImage->SetSprite(FramedSprite());
    frameImage->SetType(Engine::Image::Type::Sliced);

    auto* title = Rect("Title", panel, {0, -8}, {-16, 30});
    title->SetAnchorMin({0, 1});
    title->SetAnchorMax({1, 1});
    title->SetPivot({0.5f, 1});
    auto* text = title->gameObject()->AddComponent<Engine::Text>();
    text->SetFontSize(18);
    text->SetAlignment(Engine::TextAnchor::MiddleCenter);
    text->SetText("Hello <color=#ff6060>世界</color>");

    auto* bar = Rect("Bar", panel, {0, 14}, {120, 12});
    bar->SetAnchorMin({0.5f, 0});
    bar->SetAnchorMax({0.5f, 0});
    bar->SetPivot({0.5f, 0});
    auto* fill = bar->gameObject()->AddComponent<Engine::Image>();
    fill->SetColor({0.2f, 0.8f, 0.3f, 1});
    fill->SetType(Engine::Image::Type::Filled);
    fill->SetFillAmount(0.6f);

    auto* swatch = Rect("Swatch", panel, {-10, 0}, {24, 24});
    swatch->SetAnchorMin({1, 0.5f});
    swatch->SetAnchorMax({1, 0.5f});
    swatch->SetPivot({1, 0.5f});
    auto checker = std::make_shared<Engine::Texture2D>(2, 2);
    checker->SetPixel(0, 0, {255, 255, 255, 255});
    checker->SetPixel(1, 1, {255, 255, 255, 255});
    checker->SetPixel(1, 0, {200, 30, 30, 255});
    checker->SetPixel(0, 1, {200, 30, 30, 255});
    swatch->gameObject()->AddComponent<Engine::RawImage>()->SetTexture(checker);

    player->Step(0.1f);
    // Keep this as the last statement: when fixtures are being updated the helper writes the
    // picture and skips by returning from itself, not from this test.
    UiTesting::ExpectScreen(*frame, "panel.png");
}

}  // namespace
