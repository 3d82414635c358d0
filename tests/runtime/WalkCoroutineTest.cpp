#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

#include "engine/core/GameObject.h"
#include "runtime/WalkCoroutine.h"
#include "support/PlayerFixture.h"

namespace {

class WalkTest : public Testing::PlayerTest {
protected:
    // Starts a walk answering false at `last`, noting for each call the frame it ran in.
    void Walk(int last, float interval = 0.03f, int step = 10) {
        WalkCoroutine::DoWalk(interval, step, [this, last](int i) {
            calls.push_back({i, frame});
            return i != last;
        });
    }
    void Frame() {
        ++frame;
        player->Step(1.0f / 30);
    }
    bool WalkerExists() { return Engine::GameObject::Find("WalkCoroutine") != nullptr; }

    struct Call {
        int index, frame;
    };
    std::vector<Call> calls;
    int frame = 0;
};

TEST_F(WalkTest, TenCallsPerStepWithTheFirstStepInsideTheStart) {
    Walk(25);
    ASSERT_EQ(calls.size(), 10u);  // 0..9 before DoWalk returned
    Frame();
    EXPECT_EQ(calls.size(), 20u);
    Frame();
    ASSERT_EQ(calls.size(), 26u);
    for (const auto& c : calls)
        EXPECT_EQ(c.frame, c.index / 10) << c.index;
    Frame();  // the object goes at the end of the frame it was destroyed in
    EXPECT_FALSE(WalkerExists());
    EXPECT_EQ(calls.size(), 26u);
}

TEST_F(WalkTest, TheLastCallEndsTheWalkAtOnceOrAfterAPause) {
    Walk(0);
    EXPECT_EQ(calls.size(), 1u);
    Frame();
    EXPECT_FALSE(WalkerExists());

    calls.clear();
    Walk(10);  // ten true answers, then the pause, then the false one
    EXPECT_EQ(calls.size(), 10u);
    Frame();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls.back().frame, frame);
    EXPECT_EQ(calls[9].frame, frame - 1);
}

TEST_F(WalkTest, WithoutAnIntervalTheWholeWalkRunsAtOnce) {
    Walk(57, 0.0f, 10);
    EXPECT_EQ(calls.size(), 58u);
    calls.clear();
    Walk(3, 0.03f, 0);  // a step below one pauses after every call
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WalkTest, AnExceptionEndsTheWalkAndLeavesItsObject) {
    Testing::LogCapture log;
    std::vector<int> ran;
    WalkCoroutine::DoWalk(0.03f, 10, [&ran](int i) -> bool {
        ran.push_back(i);
        if (i == 12) throw std::runtime_error("script 12 failed");
        return true;
    });
    Frame();
    Frame();
    Frame();
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "script 12 failed"));
    EXPECT_TRUE(WalkerExists());
    // The throwing call was the last one: nothing ran after it, in that frame or the later ones.
    std::vector<int> expected(13);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(ran, expected);
}

TEST_F(WalkTest, DestroyingTheObjectStopsTheWalk) {
    Walk(100);
    Engine::Object::DestroyImmediate(Engine::GameObject::Find("WalkCoroutine"));
    Frame();
    Frame();
    EXPECT_EQ(calls.size(), 10u);
}

}  // namespace
