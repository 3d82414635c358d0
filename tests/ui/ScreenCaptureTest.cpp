/*
 * Checks that ScreenCapture returns the picture that the cameras put on the screen. A small scene
 * in known colours is built, Init collects the cameras, a player step draws the frame, and
 * StartScreenCapture draws the collected cameras into a texture whose pixels are compared with the
 * frame or at fixed sample points. Init has to follow BuildScene, because it looks the cameras up
 * by name. The camera list is static and grows when Init is repeated.
 */
#include "ui/ScreenCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/core/Services.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Color;
using Engine::Color32;

constexpr Color32 kSky{40, 60, 110, 255}, kRed{220, 40, 40, 255}, kGreen{40, 200, 80, 255},
    kBlack{0, 0, 0, 255};

Color Of(Color32 c) {
    // Scales bytes to the range 0 to 1, so 220 becomes about 0.863. The tests compare drawn pixels
    // for equality, so it has to come back as exactly 220.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// A small screen drawn every frame, like the player's: the main camera with a world canvas (a red
// box on the left), the interface camera over it with its own canvas (a green box in the middle that
// overlaps the red one, and a label).
class ScreenCaptureTest : public Testing::PlayerTest {
protected:
    static constexpr int kWidth = 160, kHeight = 90;

    void SetUp() override {
        PlayerTest::SetUp();
        // The same size as the frame, so that a capture and the screen can be compared byte by
        // byte.
        Engine::Screen::SetResolution(kWidth, kHeight);
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        player.reset();
        // The canvas was lent a raw pointer, which is dropped while the frame still exists.
        Engine::Canvas::SetFrame(nullptr);
    }

    Engine::Camera* AddCamera(const char* name, Engine::CameraClearFlags flags, float depth) {
        auto* camera = Engine::GameObject::Create(name)->AddComponent<Engine::Camera>();
        camera->SetClearFlags(flags);
        camera->SetDepth(depth);
        // Set whatever the clear flags are, but a camera that clears depth alone doesn't paint it:
        // the capture without the main camera shows black there, not sky.
        camera->SetBackgroundColor(Of(kSky));
        return camera;
    }
    // A canvas drawn in the camera's turn, with one box: centred at `at` (pixels from the screen's
    // centre, y up), of `size`.
    Engine::Image* AddBox(Engine::Camera* camera, Engine::Vector2 at, Engine::Vector2 size, Color32 color) {
        auto* canvasObject = Engine::GameObject::CreateWithRect(camera->gameObject()->name() + " Canvas");
        auto* canvas = canvasObject->AddComponent<Engine::Canvas>();
        canvas->SetRenderMode(Engine::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(camera);
        auto* box = Engine::GameObject::CreateWithRect("Box");
        box->transform()->SetParent(canvasObject->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(box->transform());
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(at);
        auto* image = box->AddComponent<Engine::Image>();
        image->SetColor(Of(color));
        return image;
    }
    void BuildScene(bool withMainCamera = true) {
        if (withMainCamera) {
            mainCamera = AddCamera("Main Camera", Engine::CameraClearFlags::SolidColor, 0);
            // On the 160×90 screen this covers x 10 to 70 and y 25 to 65, so the sample at x 30 is
            // red alone.
            AddBox(mainCamera, {-40, 0}, {60, 40}, kRed);
        }
        uiCamera = AddCamera("UICamera", Engine::CameraClearFlags::Depth, 1);
        // Covers x 55 to 105 and so overlaps the red box from 55 to 70, where the sample at x 60
        // lies. Camera depth 1 draws after 0, which puts green on top.
        uiBox = AddBox(uiCamera, {0, 0}, {50, 30}, kGreen);
        auto* label = Engine::GameObject::CreateWithRect("Label");
        label->transform()->SetParent(uiBox->transform()->parent(), false);
        auto* rt = static_cast<Engine::RectTransform*>(label->transform());
        rt->SetSizeDelta({120, 24});
        // Puts the label's centre at (90, 15) counted from the top, so it spans rows 3 to 27 and
        // stays clear of the sampled row 45.
        rt->SetAnchoredPosition({10, 30});
        auto* text = label->AddComponent<Engine::Text>();
        text->SetText("Hollin 截图");
        text->SetFontSize(16);
    }

    static Color32 At(const Engine::Texture2D& t, int x, int y) { return t.GetPixel(x, y); }
    // Pixels of the screen, y down: the red box alone, the overlap, and the sky.
    static constexpr int kRedOnlyX = 30, kOverlapX = 60, kSkyX = 150, kMidY = 45;

    std::unique_ptr<Engine::FrameRenderer> frame;
    Engine::Camera* mainCamera = nullptr;
    Engine::Camera* uiCamera = nullptr;
    Engine::Image* uiBox = nullptr;
};

TEST_F(ScreenCaptureTest, ACaptureIsTheFrameTheScreenShows) {
    BuildScene();
    Testing::LogCapture log;
    ScreenCapture::Init();
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, "Camera does not exist"));
    // Draws the screen once, so that ReadPixels below has a picture to compare with.
    player->Step(1.0f / 30);

    const std::shared_ptr<Engine::Texture2D> shot = ScreenCapture::StartScreenCapture();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width(), kWidth);
    ASSERT_EQ(shot->height(), kHeight);
    const std::vector<std::uint8_t> got = shot->GetPixels(), want = frame->ReadPixels();
    ASSERT_EQ(got.size(), want.size());
    // Counts the differing bytes, so that a mismatch gives one figure instead of a failure per
    // byte.
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        differ += got[i] != want[i];
    EXPECT_EQ(differ, 0) << "bytes that differ from the screen";

    EXPECT_EQ(At(*shot, kRedOnlyX, kMidY), kRed);
    EXPECT_EQ(At(*shot, kOverlapX, kMidY), kGreen);  // the interface camera draws over the main one
    EXPECT_EQ(At(*shot, kSkyX, kMidY), kSky);

    // For a person to look at: build/tests/ui/screen_capture.png.
    const std::vector<std::uint8_t> png = shot->EncodePNG();
    std::ofstream("screen_capture.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

TEST_F(ScreenCaptureTest, WithoutTheMainCameraACaptureHoldsTheInterfaceOnly) {
    BuildScene(false);
    Testing::LogCapture log;
    ScreenCapture::Init();
    std::vector<std::string> errors;
    for (const auto& e : log.entries()) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.text);
    }
    // An exact list: the absent camera is reported once, and Init carries on and still keeps the
    // interface camera.
    EXPECT_THAT(errors, ::testing::ElementsAre("Camera does not exist, name: Main Camera"));
    ASSERT_EQ(ScreenCapture::s_camList.size(), 1u);
    player->Step(1.0f / 30);

    const auto shot = ScreenCapture::StartScreenCapture();
    EXPECT_EQ(At(*shot, kOverlapX, kMidY), kGreen);
    // Nothing cleared the target under the interface: an RGB picture shows that as black.
    EXPECT_EQ(At(*shot, kRedOnlyX, kMidY), kBlack);
    EXPECT_EQ(At(*shot, kSkyX, kMidY), kBlack);
    EXPECT_EQ(At(*shot, 0, 0), kBlack);
}

TEST_F(ScreenCaptureTest, CapturesAreIndependentAndLeaveNoRenderTargetBehind) {
    BuildScene();
    // The main camera normally draws into a texture of its own; it keeps it.
    auto own = Engine::RenderTexture::Create(kWidth, kHeight);
    mainCamera->SetTargetTexture(own);
    // Weak pointers, so that this list doesn't itself keep the targets alive and spoil the expiry
    // check.
    std::vector<std::weak_ptr<Engine::RenderTexture>> seen;
    uiCamera->AddRenderCallback([&](Engine::Painter&) { seen.push_back(uiCamera->targetTexture()); });
    ScreenCapture::Init();
    ScreenCapture::Init();  // each camera twice: each draws twice per capture
    ASSERT_EQ(ScreenCapture::s_camList.size(), 4u);
    player->Step(1.0f / 30);
    // Drops what the ordinary frame step recorded, so that just the captures are counted.
    seen.clear();

    const auto first = ScreenCapture::StartScreenCapture();
    const auto second = ScreenCapture::StartScreenCapture();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetPixels(), second->GetPixels());
    // Writes into one picture to show that the other has pixels of its own.
    first->SetPixel(kSkyX, kMidY, {1, 2, 3, 255});
    EXPECT_EQ(At(*second, kSkyX, kMidY), kSky);

    // Two captures, each drawing the interface camera twice, give 4 entries.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& target : seen)
        EXPECT_TRUE(target.expired()) << "a render target outlived its capture";
    // A capture puts back the target each camera had before: none for the interface camera, its
    // own texture for the main one.
    EXPECT_EQ(uiCamera->targetTexture(), nullptr);
    EXPECT_EQ(mainCamera->targetTexture(), own);
}

TEST_F(ScreenCaptureTest, AChangeDrawnFirstByACaptureStillReachesTheScreen) {
    BuildScene();
    ScreenCapture::Init();
    player->Step(1.0f / 30);
    ASSERT_EQ(frame->screen().GetPixel(kOverlapX, kMidY), kGreen);

    constexpr Color32 kYellow{230, 210, 40, 255};
    uiBox->SetColor(Of(kYellow));
    // The capture is the first to draw the new colour, ahead of the next step. If that used up the
    // pending change, the screen would still be green after the step.
    EXPECT_EQ(At(*ScreenCapture::StartScreenCapture(), kOverlapX, kMidY), kYellow);
    player->Step(1.0f / 30);
    EXPECT_EQ(frame->screen().GetPixel(kOverlapX, kMidY), kYellow);
    EXPECT_EQ(frame->screen().GetPixel(kRedOnlyX, kMidY), kRed);
}

}  // namespace
