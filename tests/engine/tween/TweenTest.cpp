/*
 * Checks single tweens from creation to death: how values are computed, how loops, delays and time
 * scale move the playhead, and when callbacks run. Tweens are made through the static Tweens
 * functions and advanced by the player's frames, except in one test that calls Tweens::Update
 * directly. Results are read from the animated floats, the counters and Ref handles, which turn
 * null once their tween is gone. Later tests cover tweens killed or made from inside callbacks,
 * exceptions, and the "Tweens" object that passes frames on to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweens.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Ease;
using Engine::LoopType;
using Engine::Ref;
using Engine::Tween;
using Engine::Tweens;

class TweenTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Services::ResetForTests();
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        PlayerTest::TearDown();
    }

    // A float the tweens below animate, through a getter and a setter like any property.
    Engine::Tweener<float>* ToValue(float end, float duration) {
        // Both lambdas go through the fixture, so a test can change value between frames and the
        // tween sees the change when it next reads it.
        return Tweens::To([this] { return value; }, [this](float v) { value = v; }, end, duration)
            ->SetEase(Ease::Linear);
    }

    float value = 0;
};

TEST_F(TweenTest, LinearZeroToOneRisesEveryFrameAndCompletesOnce) {
    std::vector<float> seen;
    int completed = 0;
    Ref<Tween> handle =
        Tweens::Value(0, 1, 0.5f, [&](float v) { seen.push_back(v); })->OnComplete([&] { ++completed; });
    EXPECT_EQ(Tweens::PlayingCount(), 1);

    Steps(20, 0.05f);  // 0.5 s is reached on the tenth frame

    // Twenty frames were played but only ten values arrived, so nothing is written after the end.
    // The steps are even because Value is linear without an ease being set.
    ASSERT_EQ(seen.size(), 10u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], 0.1f * static_cast<float>(i + 1), 1e-5f) << i;
    // An exact comparison: the last value must be the end itself, not a sum of ten rounded frames.
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(handle, nullptr);  // auto-killed
    EXPECT_EQ(Tweens::PlayingCount(), 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    int started = 0;
    auto* t = ToValue(10, 1)->SetDelay(0.5f)->OnStart([&] { ++started; });
    player->Step(0.25f);
    EXPECT_EQ(started, 0);
    value = 4;        // changed during the delay: the tween starts from here
    Steps(3, 0.25f);  // the delay ends with the first of these
    EXPECT_EQ(started, 1);
    EXPECT_FLOAT_EQ(t->startValue(), 4);
    // Of the 1 s played, 0.5 s was delay. The other half covers half the way from 4 to 10, which
    // gives 7, and Elapsed leaves the delay out.
    EXPECT_FLOAT_EQ(value, 4 + 6 * 0.5f);
    EXPECT_FLOAT_EQ(t->Elapsed(), 0.5f);
}

TEST_F(TweenTest, RelativeAndFromForms) {
    value = 2;
    // The end is an offset here: from 2, a relative 3 ends at 5.
    ToValue(3, 1)->SetRelative();
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(value, 5);

    // From swaps the ends: 10 is the start and the 5 held now is the end, so halfway is 7.5.
    Tweens::From([this] { return value; }, [this](float v) { value = v; }, 10, 1)->SetEase(Ease::Linear);
    EXPECT_FLOAT_EQ(value, 10);  // jumps to the start at once
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(value, 7.5f);
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(value, 5);

    // The last argument makes the start relative as well: 5 - 1 = 4, rising back to 5.
    Tweens::From([this] { return value; }, [this](float v) { value = v; }, -1, 1, true)
        ->SetEase(Ease::Linear);
    EXPECT_FLOAT_EQ(value, 4);
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(value, 5);
}

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    std::vector<float> expected;  // after each 0.5 s, for a 0-to-1 tween of 1 s
};

TEST_F(TweenTest, LoopsPlayByTheirType) {
    // On a loop boundary restart already shows the next loop's start, 0, except after the last
    // loop, where it stays at 1. Yoyo ends at 1 after an odd number of loops and at 0 after an
    // even one. Incremental starts each loop from the previous end, so three loops reach 3. The
    // last sample in each row checks that the value holds once the tween is over.
    const LoopCase cases[] = {
        {"restart", 3, LoopType::Restart, {0.5f, 0, 0.5f, 0, 0.5f, 1, 1}},
        {"yoyo", 3, LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0.5f, 1, 1}},
        {"yoyo even", 2, LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0}},
        {"incremental", 3, LoopType::Incremental, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        value = 0;
        int steps = 0, completes = 0;
        ToValue(1, 1)->SetLoops(c.loops, c.type)->OnStepComplete([&] { ++steps; })->OnComplete([&] {
            ++completes;
        });
        for (float expected : c.expected) {
            Steps(2, 0.25f);
            EXPECT_FLOAT_EQ(value, expected);
        }
        // The final loop counts as a step too, besides calling OnComplete.
        EXPECT_EQ(steps, c.loops);
        EXPECT_EQ(completes, 1);
        EXPECT_EQ(Tweens::ActiveCount(), 0);
    }
}

TEST_F(TweenTest, AFrameLongerThanSeveralLoopsEndsEachOfThem) {
    int steps = 0, completes = 0;
    ToValue(1, 0.1f)->SetLoops(5, LoopType::Yoyo)->OnStepComplete([&] { ++steps; })->OnComplete([&] {
        ++completes;
    });
    // 0.25 s over loops of 0.1 s ends two of them and leaves the third, which runs forward again,
    // at its middle.
    player->Step(0.25f);  // two and a half loops
    EXPECT_EQ(steps, 2);
    EXPECT_NEAR(value, 0.5f, 1e-5f);
    // Far more time than is left, yet only the three remaining loops end and the tween completes
    // once.
    player->Step(10.0f);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(completes, 1);
    EXPECT_FLOAT_EQ(value, 1);  // an odd number of yoyo loops ends at the end
}

TEST_F(TweenTest, InfiniteLoopsKeepPlayingAndCompleteDoesNotEndThem) {
    Ref<Tween> t = ToValue(1, 1)->SetLoops(-1, LoopType::Yoyo);
    EXPECT_TRUE(std::isinf(t->Duration()));
    Steps(40, 0.25f);  // ten seconds
    EXPECT_TRUE(t->IsPlaying());
    EXPECT_EQ(t->CompletedLoops(), 10);
    // There is no end to jump to, so Complete leaves the tween playing.
    t->Complete();
    EXPECT_TRUE(t->IsPlaying());
    // This tween has no target, and a null target must not be taken to mean such tweens.
    EXPECT_EQ(Tweens::Kill(nullptr), 0);
    t->Kill();
    EXPECT_EQ(t, nullptr);
}

TEST_F(TweenTest, AYoyoThatLoopsForEverKeepsItsPhaseThroughAMillionLoops) {
    const float loop = 1.0f / 1024;  // exact in binary, so the phase below is exact too
    // SetUpdate(true) puts the tween on unscaled time, the second argument of Update below; the
    // first, scaled time, stays 0.
    Ref<Tween> t = ToValue(1, loop)->SetLoops(-1, LoopType::Yoyo)->SetUpdate(true);
    // 2^21 loops in frames of 1024, then a quarter loop: the clock is brought back on the way.
    for (int i = 0; i < 2048; ++i)
        Tweens::Update(0, 1024 * loop);
    Tweens::Update(0, loop / 4);
    EXPECT_FLOAT_EQ(value, 0.25f);
    // A float near 2048 has steps of 1/4096, which is just loop / 4, so the expected sum is still
    // exact.
    EXPECT_FLOAT_EQ(t->Elapsed(), 2048.0f + loop / 4);
    EXPECT_EQ(t->CompletedLoops(), 2048LL * 1024);
    t->Restart();
    EXPECT_EQ(t->CompletedLoops(), 0);
    EXPECT_FLOAT_EQ(value, 0);
}

TEST_F(TweenTest, EaseShapesTheValuesAndACustomFunctionReplacesIt) {
    ToValue(1, 1)->SetEase(Ease::InQuad);
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(value, 0.25f);

    value = 0;
    // The first tween is only halfway through and would go on writing to the same value as the
    // next one.
    Tweens::KillAll();
    ToValue(1, 1)->SetEase([](float t) { return t < 0.5f ? 0.0f : 1.0f; });
    player->Step(0.25f);
    EXPECT_FLOAT_EQ(value, 0);
    // The playhead is now at 0.75, past the function's jump at 0.5.
    player->Step(0.5f);
    EXPECT_FLOAT_EQ(value, 1);
}

TEST_F(TweenTest, ControlsMoveThePlayhead) {
    int completes = 0;
    // With auto-kill off the same tween can be completed, restarted and completed again, which is
    // why completes reaches 2.
    Ref<Tween> t = ToValue(1, 1)->SetAutoKill(false)->OnComplete([&] { ++completes; });
    player->Step(0.25f);
    t->Pause();
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FALSE(t->IsPlaying());
    EXPECT_EQ(Tweens::PlayingCount(), 0);

    // Goto writes the value at once but does not resume a paused tween.
    t->Goto(0.75f);
    EXPECT_FLOAT_EQ(value, 0.75f);
    EXPECT_FLOAT_EQ(t->Elapsed(), 0.75f);
    EXPECT_FALSE(t->IsPlaying());
    t->Play();
    // 0.75 + 0.5 passes the end; the value stops at 1.
    player->Step(0.5f);
    EXPECT_FLOAT_EQ(value, 1);
    EXPECT_EQ(completes, 1);
    ASSERT_NE(t, nullptr);  // auto-kill off: kept, complete
    EXPECT_TRUE(t->IsComplete());
    EXPECT_FALSE(t->IsPlaying());

    t->Restart();
    EXPECT_FLOAT_EQ(value, 0);
    EXPECT_TRUE(t->IsPlaying());
    player->Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    t->Complete();
    EXPECT_FLOAT_EQ(value, 1);
    EXPECT_EQ(completes, 2);
    EXPECT_FLOAT_EQ(t->Duration(), 1);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEndAndCallsOnKill) {
    std::vector<std::string> calls;
    Ref<Tween> t = ToValue(1, 1)->OnComplete([&] { calls.push_back("complete"); })->OnKill([&] {
        calls.push_back("kill");
    });
    player->Step(0.25f);
    // The true argument completes the tween first, so OnComplete runs before OnKill, both within
    // this call.
    t->Kill(true);
    EXPECT_FLOAT_EQ(value, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"complete", "kill"}));
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(t.get());
}

TEST_F(TweenTest, TimeScaleSlowsScaledTweensOnly) {
    float scaled = 0, unscaled = 0;
    Tweens::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1, 1)->SetEase(Ease::Linear);
    Tweens::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1, 1)
        ->SetEase(Ease::Linear)
        ->SetUpdate(true);
    Engine::Time::SetTimeScale(0.5f);
    // Two frames of 0.25 s count as 0.25 s at half speed, but as the full 0.5 s for the tween on
    // unscaled time.
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    // A scale of 0 freezes the scaled tween, while the unscaled one plays its second half to the
    // end.
    Engine::Time::SetTimeScale(0);
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 1);
}

TEST_F(TweenTest, DestroyedTargetKillsItsTweensWithoutCallingBack) {
    Engine::GameObject* go = Engine::GameObject::Create("Panel");
    int calls = 0;
    // One counter serves OnUpdate, OnComplete and OnKill, so after the target is gone any of the
    // three would raise it.
    Ref<Tween> t =
        ToValue(1, 1)->SetTarget(go)->OnUpdate([&] { ++calls; })->OnComplete([&] { ++calls; })->OnKill([&] {
            ++calls;
        });
    Ref<Tween> other = Tweens::Value(0, 1, 1, [](float) {});
    player->Step(0.25f);
    EXPECT_EQ(calls, 1);
    Engine::Object::Destroy(go);  // gone at the end of this frame
    // Destroy is deferred, so the tween still plays this frame and calls goes to 2; from the next
    // frame on it is dead and value stays at 0.5.
    player->Step(0.25f);
    EXPECT_EQ(calls, 2);
    player->Step(0.25f);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, KillAndCompleteFindTweensByTarget) {
    Engine::GameObject* a = Engine::GameObject::Create("A");
    Engine::GameObject* b = Engine::GameObject::Create("B");
    float va = 0, vb = 0;
    Tweens::To([&] { return va; }, [&](float v) { va = v; }, 1, 1)->SetTarget(a);
    Tweens::To([&] { return vb; }, [&](float v) { vb = v; }, 1, 1)->SetTarget(b);
    Tweens::To([&] { return vb; }, [&](float v) { vb = v; }, 1, 1)->SetTarget(b)->SetLoops(-1);
    // The return values count the tweens acted on. Complete jumps va to its end without a frame
    // and auto-kills that tween; Kill also takes b's endless one.
    EXPECT_EQ(Tweens::Complete(a), 1);
    EXPECT_FLOAT_EQ(va, 1);
    EXPECT_EQ(Tweens::Kill(b), 2);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, CallbacksMayKillAndMakeTweensWhileTheyRun) {
    float other = 0;
    Ref<Tween> victim = Tweens::To([&] { return other; }, [&](float v) { other = v; }, 1, 1);
    Ref<Tween> made;
    Ref<Tween> self;
    int updates = 0, completes = 0;
    // self is declared first and assigned here because the callback refers to it; it is read only
    // when a frame runs.
    self = ToValue(1, 1)
               ->OnUpdate([&] {
                   ++updates;
                   victim->Kill();
                   self->Kill();
                   made = Tweens::Value(0, 1, 0.5f, [](float) {});
               })
               ->OnComplete([&] { ++completes; });
    player->Step(0.25f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(victim, nullptr);
    ASSERT_NE(made, nullptr);
    // One second is more than the 0.5 s that made needs, so it too is gone at the end. updates
    // stays at 1 since self died in its first callback.
    Steps(4, 0.25f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(made, nullptr);  // played and completed in the frames after
}

TEST_F(TweenTest, KillAllFromACallbackStopsTheRestOfThePass) {
    int later = 0;
    // Made first and updated first: its callback empties the list in the middle of the pass, and
    // the second tween must not be reached even in that frame.
    ToValue(1, 1)->OnUpdate([] { Tweens::KillAll(); });
    Tweens::Value(0, 1, 1, [&](float) { ++later; });
    Steps(3, 0.25f);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndTheOthersGoOn) {
    Testing::LogCapture log;
    int others = 0;
    // The callback throws on each frame. The exception is logged and neither this tween nor the
    // next one is stopped by it.
    ToValue(1, 1)->OnUpdate([] { throw std::runtime_error("broken panel"); });
    Tweens::Value(0, 1, 1, [&](float) { ++others; });
    Steps(2, 0.25f);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "broken panel"));
    EXPECT_EQ(others, 2);
    EXPECT_FLOAT_EQ(value, 0.5f);  // the thrower goes on too
}

TEST_F(TweenTest, ThrowingSetterKillsOnlyItsTween) {
    Testing::LogCapture log;
    int kills = 0;
    // A throwing setter is treated more harshly than a throwing callback: the tween is killed, and
    // without OnKill.
    Ref<Tween> bad =
        Tweens::To([] { return 0.0f; }, [](float) { throw std::runtime_error("no such sprite"); }, 1, 1)
            ->OnKill([&] { ++kills; });
    Steps(3, 0.25f);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(kills, 0);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "no such sprite"));
    EXPECT_EQ(log.entries().size(), 2u);  // once, not every frame
}

TEST_F(TweenTest, VectorAndColourValues) {
    Engine::Vector2 v2;
    Engine::Vector3 v3{1, 1, 1};
    Engine::Color c{1, 0, 0, 1};
    Engine::Color faded{0.2f, 0.4f, 0.6f, 1};
    Tweens::To([&] { return v2; }, [&](Engine::Vector2 v) { v2 = v; }, Engine::Vector2{4, -2}, 1)
        ->SetEase(Ease::Linear);
    Tweens::To([&] { return v3; }, [&](Engine::Vector3 v) { v3 = v; }, Engine::Vector3{3, 1, -1}, 1)
        ->SetEase(Ease::Linear);
    Tweens::To([&] { return c; }, [&](Engine::Color v) { c = v; }, Engine::Color{0, 0, 1, 0}, 1)
        ->SetEase(Ease::Linear);
    // ToAlpha animates the alpha alone. It writes a whole colour each time, so it has to read the
    // current one again to keep the other channels.
    Tweens::ToAlpha([&] { return faded; }, [&](Engine::Color v) { faded = v; }, 0, 1)->SetEase(Ease::Linear);
    Steps(2, 0.25f);
    faded.r = 0.9f;  // changed elsewhere while fading: the fade keeps it
    Steps(1, 0.25f);
    // Three frames make 0.75 of the way. For v3 that is 1 + 0.75 * 2 = 2.5 in x and 1 - 0.75 * 2 =
    // -0.5 in z.
    EXPECT_EQ(v2, (Engine::Vector2{3, -1.5f}));
    EXPECT_EQ(v3, (Engine::Vector3{2.5f, 1, -0.5f}));
    EXPECT_EQ(c, (Engine::Color{0.25f, 0, 0.75f, 0.25f}));
    EXPECT_EQ(faded, (Engine::Color{0.9f, 0.4f, 0.6f, 0.25f}));
}

TEST_F(TweenTest, ANewPlayerStartsWithoutTheOldTweensAndDrivesNewOnes) {
    int oldCalls = 0;
    Tweens::Value(0, 1, 1, [&](float) { ++oldCalls; })->OnKill([&] { ++oldCalls; });
    player->Step(0.25f);
    EXPECT_EQ(oldCalls, 1);
    // Replaces the world while the old tween is unfinished, and its OnKill, which shares the
    // counter, must stay quiet.
    StartPlayer();
    EXPECT_EQ(oldCalls, 1);  // killed with the world, without calling back
    EXPECT_EQ(Tweens::ActiveCount(), 0);

    // Making a tween in the new world also brings back the "Tweens" object that drives it.
    ToValue(1, 1);
    player->Step(0.5f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_NE(Engine::GameObject::Find("Tweens"), nullptr);
}

TEST_F(TweenTest, TweensOutliveADriverTheGameDestroyedAndPlayOnWithTheNextOne) {
    Ref<Tween> t = ToValue(1, 1);
    player->Step(0.25f);
    // Destroys the driver but not the tweens it was driving.
    Engine::Object::DestroyImmediate(Engine::GameObject::Find("Tweens"));
    player->Step(0.25f);
    EXPECT_FLOAT_EQ(value, 0.25f);  // no driver, no frames
    ASSERT_NE(t, nullptr);
    float other = 0;
    // Making any tween creates a new driver, which picks up the old tween as well. The frame
    // without one is not made up: value goes to 0.5, not 0.75.
    Tweens::To([&] { return other; }, [&](float v) { other = v; }, 1, 1);
    player->Step(0.25f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_NE(Engine::GameObject::Find("Tweens"), nullptr);
}

TEST_F(TweenTest, ZeroDurationReachesTheEndOnItsFirstFrame) {
    int completes = 0;
    ToValue(7, 0)->OnComplete([&] { ++completes; });
    EXPECT_FLOAT_EQ(value, 0);
    // The setter is not called at creation, even with no time to play; the first frame writes the
    // end and completes the tween.
    player->Step(0.01f);
    EXPECT_FLOAT_EQ(value, 7);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, BadSettingsAreRefusedWithAnError) {
    Testing::LogCapture log;
    // Refused loop counts leave the default of 1 in place; -1 is the one negative count the tests
    // above use, for endless loops. A negative delay ends up as 0.
    Ref<Tween> t = ToValue(1, 1)->SetLoops(0)->SetLoops(-5)->SetDelay(-3);
    EXPECT_EQ(t->loops(), 1);
    EXPECT_EQ(t->delay(), 0);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "0 loops"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "-5 loops"));
    // A tween is itself an engine object, so destroying it directly clears its handle just as Kill
    // does.
    Engine::Object::DestroyImmediate(t.get());
    EXPECT_EQ(t, nullptr);
}

}  // namespace
