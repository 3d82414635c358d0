#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "runtime/LogCat.h"
#include "runtime/LogCatLabel.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Color32;
using Engine::Input;

// A tall phone-shaped screen: the console box is 360x900, the clear button 80 high below it.
class LogCatView : public Testing::PlayerTest {
protected:
    static constexpr int kWidth = 360, kHeight = 1000;

    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Screen::SetResolution(kWidth, kHeight);
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
        // The game's own interface: a red screen on a canvas that asks to be on top.
        Engine::GameObject* game = Engine::GameObject::CreateWithRect("GameCanvas");
        game->AddComponent<Engine::Canvas>()->SetSortingOrder(1000);
        game->AddComponent<Engine::EventSystem>();
        Engine::GameObject* red = Engine::GameObject::CreateWithRect("Red");
        red->transform()->SetParent(game->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(red->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        red->AddComponent<Engine::Image>()->SetColor({1, 0, 0, 1});
        LogCat::Init();
        player->Step(1.0f / 30);
        console = Engine::GameObject::Find("LogCat")->GetComponent<LogCat>();
    }
    void TearDown() override {
        player.reset();
        Engine::Canvas::SetFrame(nullptr);
        Input::Reset();
    }

    void FourFingerTap() {
        std::vector<Engine::Touch> touches(4);
        for (int i = 0; i < 4; ++i)
            touches[static_cast<std::size_t>(i)].fingerId = i;
        Input::SetTouches(touches);
        Input::PressButton(0);
        player->Step(1.0f / 30);
        Input::ReleaseButton(0);
        Input::SetTouches({});
        player->Step(1.0f / 30);
    }
    // Pixels are y down from the top left, pointer positions y up.
    void PointerAt(int x, int y) { Input::SetPointerPosition({x + 0.5f, kHeight - y - 0.5f}); }
    void Click(int x, int y) {
        PointerAt(x, y);
        Input::PressButton(0);
        player->Step(1.0f / 30);
        Input::ReleaseButton(0);
        player->Step(1.0f / 30);
    }
    void Drag(int x, int y, int dy) {
        PointerAt(x, y);
        Input::PressButton(0);
        player->Step(1.0f / 30);
        PointerAt(x, y - dy / 2);
        player->Step(1.0f / 30);
        PointerAt(x, y - dy);
        player->Step(1.0f / 30);
        Input::ReleaseButton(0);
        player->Step(1.0f / 30);
    }

    Color32 Pixel(int x, int y) const { return frame->screen().GetPixel(x, y); }
    // Nearly white pixels in a block: where text was drawn over the dark box.
    int TextPixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Color32 p = Pixel(x, y);
                n += p.r > 180 && p.g > 180 && p.b > 180;
            }
        return n;
    }
    static bool IsRed(Color32 p) { return p.r == 255 && p.g == 0 && p.b == 0; }
    // The box over the red screen: dark, a little red showing through.
    static bool IsBox(Color32 p) { return p.r > 40 && p.r < 110 && p.g < 50 && p.b < 50; }

    std::unique_ptr<Engine::FrameRenderer> frame;
    LogCat* console = nullptr;
};

TEST_F(LogCatView, ShowsTheBoxTheTextAndTheButtonOverTheGameUntilHiddenAgain) {
    EXPECT_EQ(console->view(), nullptr);  // nothing is built while it was never shown
    Engine::Debug::Log("HELLO CONSOLE");
    Engine::Debug::Log("second line");
    FourFingerTap();
    ASSERT_TRUE(console->showLog());
    ASSERT_NE(console->view(), nullptr);

    EXPECT_GT(TextPixels(0, 0, 200, 30), 30);   // the first message, at the top
    EXPECT_GT(TextPixels(0, 30, 200, 60), 30);  // the second below it
    EXPECT_EQ(TextPixels(0, 120, 360, 900), 0);
    EXPECT_TRUE(IsBox(Pixel(300, 10))) << int(Pixel(300, 10).r);
    EXPECT_TRUE(IsBox(Pixel(5, 899)));
    // The button: lighter than the box, its caption in the middle, the game below it.
    const Color32 button = Pixel(5, 940);
    EXPECT_GT(button.g, 50);
    EXPECT_GT(TextPixels(150, 920, 210, 960), 20);
    EXPECT_TRUE(IsRed(Pixel(5, 985)));

    FourFingerTap();
    EXPECT_FALSE(console->showLog());
    EXPECT_FALSE(console->view()->activeSelf());
    EXPECT_TRUE(IsRed(Pixel(300, 10)));
    EXPECT_TRUE(IsRed(Pixel(5, 940)));
    EXPECT_EQ(TextPixels(0, 0, 360, 1000), 0);
    // While hidden it draws nothing and holds no canvas.
    for (Engine::Canvas* c : Engine::Canvas::allCanvases())
        EXPECT_NE(c->sortingOrder(), INT_MAX);
}

TEST_F(LogCatView, TheClearButtonEmptiesTheConsole) {
    Engine::Debug::Log("to be cleared");
    FourFingerTap();
    ASSERT_GT(TextPixels(0, 0, 200, 30), 30);
    Click(180, 940);
    EXPECT_EQ(console->text(), "");
    EXPECT_EQ(TextPixels(0, 0, 360, 900), 0);
    // A click elsewhere in the console clears nothing.
    Engine::Debug::Log("kept");
    Click(180, 500);
    EXPECT_EQ(console->text(), "kept\n");
    EXPECT_GT(TextPixels(0, 0, 200, 30), 10);
}

TEST_F(LogCatView, TextLoggedOnAnotherThreadAppears) {
    FourFingerTap();
    EXPECT_EQ(TextPixels(0, 0, 360, 900), 0);
    std::thread([] { Engine::Debug::Log("FROM A WORKER THREAD"); }).join();
    player->Step(1.0f / 30);
    EXPECT_EQ(console->label()->size(), std::string("FROM A WORKER THREAD\n").size());
    EXPECT_GT(TextPixels(0, 0, 300, 30), 30);
}

TEST_F(LogCatView, ALongLogLaysOutOnlyWhatShowsAndScrollsByDragging) {
    for (int i = 0; i < 20000; ++i)
        Engine::Debug::Log("line " + std::to_string(i) + " of a long log that goes on and on");
    FourFingerTap();
    LogCatLabel* label = console->label();
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->contentHeight(), 20000 * 20.0f);
    const std::size_t shown = label->laidOutLines();
    EXPECT_GT(shown, 10u);
    EXPECT_LT(shown, 60u);

    // Dragging up moves the text up by as much; the position is kept and the text moves with it.
    const int before = TextPixels(0, 0, 360, 900);
    Drag(180, 600, 300);
    EXPECT_NEAR(console->scrollViewPos().y, 300, 1);
    EXPECT_LT(label->laidOutLines(), 60u);
    EXPECT_GT(TextPixels(0, 0, 360, 900), before / 2);
    // Dragging down past the start stops at the first line.
    Drag(180, 100, -700);
    EXPECT_EQ(console->scrollViewPos().y, 0);
    // A new message re-measures only itself: the view stays where it is.
    console->SetScrollViewPos({0, 5000});
    player->Step(1.0f / 30);
    Engine::Debug::Log("one more");
    player->Step(1.0f / 30);
    EXPECT_EQ(console->scrollViewPos().y, 5000);
    // The far end is as far as it goes.
    console->SetScrollViewPos({0, 1e9f});
    player->Step(1.0f / 30);
    EXPECT_NEAR(console->scrollViewPos().y, label->contentHeight() - label->viewHeight(), 1);
    EXPECT_GT(TextPixels(0, 0, 360, 900), 50);
}

}  // namespace
