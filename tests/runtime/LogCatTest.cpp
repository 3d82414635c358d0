/*
 * Checks the in-game log console: that it gathers messages from any thread, that four fingers show
 * and hide it, and that destroying it while another thread logs does no harm. LogCat::Init()
 * creates the object, but it takes messages only after a first frame, so the tests step the player
 * before they rely on it.
 */
#include "runtime/LogCat.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Input;

class LogCatTest : public Testing::PlayerTest {
protected:
    // Looked up afresh each time, so it gives null once the object is destroyed.
    LogCat* Console() {
        Engine::GameObject* go = Engine::GameObject::Find("LogCat");
        return go ? go->GetComponent<LogCat>() : nullptr;
    }
    // The press lasts one frame and the second frame sees it released with no touches, so a
    // following tap counts as a new press.
    void FourFingerTap(int fingers = 4) {
        std::vector<Engine::Touch> touches(static_cast<std::size_t>(fingers));
        for (int i = 0; i < fingers; ++i)
            touches[static_cast<std::size_t>(i)].fingerId = i;
        Input::SetTouches(touches);
        Input::PressButton(0);
        player->Step(1.0f / 30);
        Input::ReleaseButton(0);
        Input::SetTouches({});
        player->Step(1.0f / 30);
    }
};

TEST_F(LogCatTest, CollectsMessagesFromEveryThreadOnceStarted) {
    Engine::Screen::SetResolution(720, 1280);
    LogCat::Init();
    LogCat* console = Console();
    ASSERT_NE(console, nullptr);
    Engine::Debug::Log("before start");
    player->Step(1.0f / 30);
    EXPECT_EQ(console->scrollViewRect(), (Engine::Rect{0, 0, 720, 0.9f * 1280}));
    EXPECT_EQ(console->labelStyle().fontSize, 25);

    Engine::Debug::LogError("broken");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                Engine::Debug::Log("w");
        });
    }
    for (auto& t : threads)
        t.join();
    std::string text = console->text();
    EXPECT_TRUE(text.starts_with("broken\n")) << text.substr(0, 40);  // no stack trace, no level mark
    EXPECT_EQ(text.find("before start"), std::string::npos);
    // 400 messages of "w" and a line end take two bytes each; their order among the threads
    // doesn't matter.
    EXPECT_EQ(text.size(), std::string("broken\n").size() + 400 * 2);

    console->Clear();
    EXPECT_EQ(console->text(), "");
}

TEST_F(LogCatTest, AFourFingerTouchTogglesTheConsole) {
    LogCat::Init();
    player->Step(1.0f / 30);
    LogCat* console = Console();
    EXPECT_FALSE(console->showLog());
    FourFingerTap();
    EXPECT_TRUE(console->showLog());
    FourFingerTap(3);
    EXPECT_TRUE(console->showLog());
    FourFingerTap();
    EXPECT_FALSE(console->showLog());
}

TEST_F(LogCatTest, MessagesDuringAndAfterDestructionAreHarmless) {
    LogCat::Init();
    player->Step(1.0f / 30);
    std::atomic<bool> stop{false};
    std::thread noisy([&] {
        while (!stop)
            Engine::Debug::Log("noise");
    });
    // The other thread is still logging here, so messages arrive before, during and after the
    // removal.
    Engine::Object::DestroyImmediate(Console()->gameObject());
    player->Step(1.0f / 30);
    stop = true;
    noisy.join();
    EXPECT_EQ(Console(), nullptr);
}

}  // namespace
