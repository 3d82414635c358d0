/*
 * Renders small screens through FrameRenderer and checks single pixels, the order of callbacks and
 * which rectangles changed. Cameras are not passed to FrameRenderer; it finds those that exist and
 * are active. After a first full frame only pixels marked dirty are painted again, so tests that
 * render twice invalidate part of the screen first when they want a redraw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "RenderTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Painter.h"
#include "support/PlayerFixture.h"

using namespace RenderTesting;
using Engine::Camera;
using Engine::FrameRenderer;
using Engine::PixelRect;

class RenderCamera : public Testing::PlayerTest {
protected:
    Camera* MakeCamera(const char* name, float depth, Engine::Color background) {
        auto* camera = Engine::GameObject::Create(name)->AddComponent<Camera>();
        camera->SetDepth(depth);
        camera->SetBackgroundColor(background);
        return camera;
    }
};

TEST_F(RenderCamera, CamerasDrawInDepthOrderWithTheirClearFlags) {
    std::string order;
    // Creation order differs from depth order, so B, M, O has to come from sorting the depths -1,
    // 2, 5.
    Camera* overlay = MakeCamera("Overlay", 5, {1, 0, 0, 1});
    Camera* back = MakeCamera("Back", -1, {0, 0, 1, 1});
    Camera* middle = MakeCamera("Middle", 2, {0, 1, 0, 1});
    overlay->SetClearFlags(Engine::CameraClearFlags::Nothing);
    middle->SetClearFlags(Engine::CameraClearFlags::Depth);
    back->AddRenderCallback([&](Engine::Painter&) { order += "B"; });
    middle->AddRenderCallback([&](Engine::Painter& p) {
        order += "M";
        p.FillRect({0, 0, 2, 2}, {1, 1, 1, 1});
    });
    overlay->AddRenderCallback([&](Engine::Painter& p) {
        order += "O";
        p.FillRect({6, 6, 2, 2}, {1, 0, 0, 1});
    });

    FrameRenderer frame(8, 8);
    frame.Render();
    EXPECT_EQ(order, "BMO");
    // Only the back camera cleared; the others drew over what was there.
    EXPECT_TRUE(PixelIs(frame.screen(), 4, 4, kBlue));
    EXPECT_TRUE(PixelIs(frame.screen(), 1, 1, kWhite));
    EXPECT_TRUE(PixelIs(frame.screen(), 7, 7, kRed));
    const auto rgba = frame.ReadPixels();
    ASSERT_EQ(rgba.size(), 8u * 8 * 4);
    // Row 4, column 4 of a picture 8 wide, four bytes a pixel: offset 146 is the blue byte.
    EXPECT_EQ(rgba[(4 * 8 + 4) * 4 + 2], 255);
    EXPECT_EQ(frame.changedRects(), (std::vector<PixelRect>{PixelRect{0, 0, 8, 8}}));

    overlay->gameObject()->SetActive(false);
    order.clear();
    // One dirty pixel gives this frame something to paint, so a missing O comes from the inactive
    // camera and not from a still frame.
    frame.screen().Invalidate(PixelRect{0, 0, 1, 1});
    frame.Render();
    EXPECT_EQ(order, "BM");
}

TEST_F(RenderCamera, AStillFrameChangesNothingAndARedrawOnlyItsDirtyPixels) {
    Camera* camera = MakeCamera("Main", 0, {0, 0, 0, 1});
    int drawn = 0;
    Engine::Color panel{0, 0, 1, 1};
    camera->AddRenderCallback([&](Engine::Painter& p) {
        p.FillRect({0, 0, 16, 16}, panel);
        drawn += p.drawsMade();
    });
    FrameRenderer frame(16, 16);
    frame.Render();
    EXPECT_TRUE(PixelIs(frame.screen(), 10, 10, kBlue));

    drawn = 0;
    frame.Render();
    EXPECT_TRUE(frame.changedRects().empty());
    EXPECT_EQ(drawn, 0);

    // The callback holds panel by reference and would now paint green everywhere, but the dirty
    // rectangle covers x 2 to 5 and y 3 to 7, so (6,3) and (2,8) just beyond it stay blue.
    panel = {0, 1, 0, 1};
    frame.screen().Invalidate(PixelRect{2, 3, 4, 5});
    frame.Render();
    EXPECT_EQ(frame.changedRects(), (std::vector<PixelRect>{PixelRect{2, 3, 4, 5}}));
    EXPECT_TRUE(PixelIs(frame.screen(), 2, 3, kGreen));
    EXPECT_TRUE(PixelIs(frame.screen(), 5, 7, kGreen));
    EXPECT_TRUE(PixelIs(frame.screen(), 6, 3, kBlue));
    EXPECT_TRUE(PixelIs(frame.screen(), 2, 8, kBlue));
}

TEST_F(RenderCamera, ARenderTextureTargetLeavesTheScreenAlone) {
    auto target = Engine::RenderTexture::Create(4, 4);
    Camera* offscreen = MakeCamera("Offscreen", 0, {1, 0, 0, 1});
    offscreen->SetTargetTexture(target);
    FrameRenderer frame(4, 4);
    frame.Render();
    EXPECT_TRUE(PixelIs(*target, 3, 3, kRed));
    // No camera targets the screen, so it is not cleared either and keeps its initial value.
    EXPECT_TRUE(PixelIs(frame.screen(), 3, 3, kClear));
    EXPECT_TRUE(target->dirty().empty());
}

TEST_F(RenderCamera, ACallbackThatThrowsIsLoggedAndTheNextOneRuns) {
    Camera* camera = MakeCamera("Main", 0, {0, 0, 0, 1});
    bool second = false;
    camera->AddRenderCallback([](Engine::Painter&) { throw std::runtime_error("broken panel"); });
    const auto id = camera->AddRenderCallback([&](Engine::Painter&) { second = true; });
    Testing::LogCapture log;
    FrameRenderer frame(4, 4);
    frame.Render();
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "broken panel"));
    second = false;
    camera->RemoveRenderCallback(id);
    // Without new dirty pixels the flag could stay false merely because nothing needed painting.
    frame.screen().InvalidateAll();
    frame.Render();
    EXPECT_FALSE(second);
}

TEST_F(RenderCamera, ADestroyedCameraNoLongerDraws) {
    Camera* camera = MakeCamera("Main", 0, {1, 1, 1, 1});
    // The pointer must not be used after this, and the camera has to leave the list at once.
    Engine::Object::DestroyImmediate(camera->gameObject());
    EXPECT_TRUE(Camera::allCameras().empty());
    FrameRenderer frame(2, 2);
    frame.Render();
    EXPECT_TRUE(PixelIs(frame.screen(), 0, 0, kClear));
}
