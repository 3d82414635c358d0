/*
 * Checks how a sequence lays tweens, intervals and callbacks on one timeline and then plays them
 * as a unit. Each test builds a sequence, moves the player on by fixed frames and compares the
 * animated floats, call counts or a log with values worked out by hand. Tweens put into a sequence
 * hand it their lifetime and their controls, so the later tests kill, refuse and rewind parts
 * through it. Quarter-second frames, which floats hold exactly, let the playhead land right on the
 * boundaries.
 */
#include <gtest/gtest.h>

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
using Engine::Sequence;
using Engine::Tween;
using Engine::Tweener;
using Engine::Tweens;

class SequenceTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Services::ResetForTests();
    }
    // Undoes SetUp in reverse order: the services are reset while the base fixture is still up.
    void TearDown() override {
        Engine::Services::ResetForTests();
        PlayerTest::TearDown();
    }

    // The getter and setter hold v by reference, so the caller's float must stay alive for as long
    // as the tween is stepped. With linear ease the value is simply the fraction of the duration
    // played, which keeps the expected numbers easy to derive.
    Tweener<float>* Linear(float& v, float end, float duration) {
        return Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, end, duration)->SetEase(Ease::Linear);
    }
    // Notes "<what>@<time>" when a tween starts and completes.
    Tween* Noted(Tween* t, const std::string& name) {
        // Each lambda keeps its own copy of name, since both run long after this call has
        // returned.
        t->OnStart([this, name] { Note(name + " start"); })->OnComplete([this, name] {
            Note(name + " end");
        });
        return t;
    }
    void Note(const std::string& what) {
        std::string time = std::to_string(Engine::Time::time());
        // std::to_string prints six decimals, so 0.25 arrives as "0.250000" and is cut to "0.25";
        // 1 is cut to "1." and loses its point on the next line.
        time.erase(time.find_last_not_of('0') + 1);
        if (time.back() == '.') time.pop_back();
        log.push_back(what + "@" + time);
    }

    std::vector<std::string> log;
};

TEST_F(SequenceTest, AppendJoinInsertAndIntervalsPlaceTheTimeline) {
    float a = 0, b = 0, c = 0;
    Sequence* s = Tweens::Sequence();
    // Before the prepend, A runs 0 to 1, B is joined to A's start and runs 0 to 0.5, the interval
    // moves the end to 1.5 where the call sits, and C runs 0.25 to 0.75. PrependInterval then
    // shifts all of it by 0.5, giving A 0.5 to 1.5, B 0.5 to 1, C 0.75 to 1.25 and the call at 2.
    s->Append(Noted(Linear(a, 1, 1), "A"))
        ->Join(Noted(Linear(b, 1, 0.5f), "B"))
        ->AppendInterval(0.5f)
        ->AppendCallback([this] { Note("call"); })
        ->Insert(0.25f, Noted(Linear(c, 1, 0.5f), "C"))
        ->PrependInterval(0.5f);
    Noted(s, "S");
    EXPECT_FLOAT_EQ(s->Duration(), 2.0f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);  // the tweens in it belong to the sequence now

    // At 1 s A is halfway through, B has just ended and C has played 0.25 of its 0.5 s.
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(c, 0.5f);
    Steps(4, 0.25f);
    // The sequence notes its start at the end of its first frame, 0.25, though no inner tween
    // begins before 0.5. At 2 s the call still comes before the sequence's own end.
    EXPECT_EQ(log, (std::vector<std::string>{"S start@0.25", "A start@0.5", "B start@0.5", "C start@0.75",
                                             "B end@1", "C end@1.25", "A end@1.5", "call@2", "S end@2"}));
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(SequenceTest, ALaterTweenOfTheSameValueStartsWhereTheEarlierEnded) {
    for (float frame : {0.25f, 1.0f}) {  // in small steps, and in one frame past both
        SCOPED_TRACE(frame);
        float x = 0;
        Sequence* s = Tweens::Sequence();
        auto* second = Linear(x, 3, 0.5f);
        Ref<Tween> keep = second;
        // Auto-kill is off so that the sequence can still be asked IsComplete, and second its
        // startValue, after the end. The start must be 1, read when second begins, and not the 0
        // that x held when the tween was made.
        s->Append(Linear(x, 1, 0.5f))->Append(second)->SetAutoKill(false);
        while (!s->IsComplete())
            player->Step(frame);
        EXPECT_FLOAT_EQ(x, 3);
        EXPECT_FLOAT_EQ(second->startValue(), 1);
        s->Kill();
        EXPECT_EQ(keep, nullptr);  // the tweens in it die with their sequence
    }
}

TEST_F(SequenceTest, LoopsReplayTheTimelineAndItsCalls) {
    struct Case {
        LoopType type;
        std::vector<float> values;
    };
    // Values after each quarter second of a 0-to-1 tween of 1 s played twice; yoyo comes back down
    // in its second run. They are compared exactly, as quarters have no rounding error.
    const Case cases[] = {
        {LoopType::Yoyo, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0}},
        {LoopType::Restart, {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 1}},  // 1 s is the next run's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Engine::NameOf(Engine::kLoopTypeNames, c.type));
        float x = 0;
        int calls = 0, innerEnds = 0, steps = 0;
        Tweens::Sequence()
            ->Append(Linear(x, 1, 1)->OnComplete([&] { ++innerEnds; }))
            ->InsertCallback(0.5f, [&] { ++calls; })
            ->SetLoops(2, c.type)
            ->OnStepComplete([&] { ++steps; });
        std::vector<float> seen;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            player->Step(0.25f);
            seen.push_back(x);
        }
        EXPECT_EQ(seen, c.values);
        EXPECT_EQ(calls, 2);  // passed once each way, or once per run
        EXPECT_EQ(steps, 2);
        // On the way back a yoyo run plays the inner tween from its end to its start, which does
        // not count as completing it; a restarted run completes it again.
        EXPECT_EQ(innerEnds, c.type == LoopType::Restart ? 2 : 1);
        EXPECT_EQ(Tweens::ActiveCount(), 0);
    }
}

TEST_F(SequenceTest, CallsAtTheStartRunOnTheFirstFrameInOrder) {
    // Two calls and no tweens give a timeline of zero length, so a single short frame runs both
    // and completes the sequence.
    Sequence* s = Tweens::Sequence();
    s->AppendCallback([this] { log.push_back("one"); })->AppendCallback([this] { log.push_back("two"); });
    s->OnComplete([this] { log.push_back("done"); });
    player->Step(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"one", "two", "done"}));
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(SequenceTest, ACallbackThatKillsItsSequenceStopsTheRest) {
    float x = 0;
    // The lambda takes s by reference and reads it only when the call runs, by which time the
    // finished chain has been assigned to it. The kill comes at time 0, before the appended tween
    // has written anything, so x stays 0.
    Ref<Tween> s = Tweens::Sequence()
                       ->AppendCallback([&] { s->Kill(); })
                       ->Append(Linear(x, 1, 1))
                       ->AppendCallback([this] { log.push_back("late"); });
    Steps(10, 0.25f);
    EXPECT_EQ(s, nullptr);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(SequenceTest, AnInnerTweenWhoseTargetIsDestroyedTakesTheSequenceWithItSilently) {
    Engine::GameObject* icon = Engine::GameObject::Create("Icon");
    float x = 0, y = 0;
    int calls = 0;
    Sequence* inner = Tweens::Sequence();
    // Only this innermost tween has the icon as its target, two levels below outer. The one
    // counter is shared by its OnComplete and by outer's OnComplete and OnKill, so any of them
    // running would show.
    inner->Append(Linear(y, 1, 1)->SetTarget(icon)->OnComplete([&] { ++calls; }));
    Ref<Tween> outer =
        Tweens::Sequence()->Append(Linear(x, 1, 1))->Join(inner)->OnComplete([&] { ++calls; })->OnKill([&] {
            ++calls;
        });
    player->Step(0.25f);
    Engine::Object::DestroyImmediate(icon);
    Steps(8, 0.25f);
    EXPECT_EQ(outer, nullptr);
    EXPECT_EQ(calls, 0);
    // x keeps the value of the one frame played before the icon went: the joined tween stops along
    // with the outer sequence.
    EXPECT_FLOAT_EQ(x, 0.25f);
}

TEST_F(SequenceTest, RefusesTweensItCannotPlay) {
    // Hides the fixture's log member: in this test log holds captured engine messages.
    Testing::LogCapture log;
    float x = 0;
    auto* started = Linear(x, 1, 1);
    player->Step(0.25f);
    auto* looping = Linear(x, 1, 1)->SetLoops(-1);
    Sequence* s = Tweens::Sequence();
    auto* inner = Linear(x, 1, 1);
    // Only the first Append of inner is accepted. The others are refused for, in turn, having
    // started, looping without end, being in a sequence already, being the sequence itself and
    // being null; the chain carries on after each refusal.
    s->Append(started)->Append(looping)->Append(inner)->Append(inner)->Append(s)->Append(nullptr);
    EXPECT_EQ(s->size(), 1u);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "the tween has started playing"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "loops for ever"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "already in a sequence"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "cannot hold itself"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "null or was killed"));
    EXPECT_TRUE(started->IsPlaying());  // refused tweens go on by themselves

    // One frame is enough to start the sequence, and from then on its timeline is closed to new
    // parts.
    player->Step(0.25f);
    s->Append(Linear(x, 1, 1));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "after the sequence started"));
    EXPECT_EQ(s->size(), 1u);

    inner->Pause();  // played by the sequence: its own controls do nothing
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "inside a sequence"));
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(SequenceTest, RestartRewindsThePartsWithoutCallingBack) {
    float x = 0, y = 0;
    int starts = 0, calls = 0;
    Sequence* s = Tweens::Sequence();
    s->Append(Linear(x, 1, 0.5f))
        ->AppendCallback([&] { ++calls; })
        ->Append(Linear(y, 2, 0.5f))
        ->SetAutoKill(false)
        ->OnStart([&] { ++starts; });
    Steps(4, 0.25f);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 2);
    // Rewinding puts both floats back to their start values at once, without waiting for a frame,
    // and passes the call at 0.5 without running it.
    s->Restart();
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(calls, 1);
    // At 0.75 s x is done, the call has run a second time and y is halfway to 2. OnStart belongs
    // to the first play only, so starts stays at 1.
    Steps(3, 0.25f);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(starts, 1);
    // Jumping back from 0.75 to 0.25 crosses the call at 0.5 and y's start: y returns to 0 and the
    // call is not made.
    s->Goto(0.25f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(calls, 2);
}

}  // namespace
