#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/MainThread.h"
#include "engine/core/Services.h"
#include "runtime/TimerThread.h"
#include "support/PlayerFixture.h"

namespace {

using namespace std::chrono_literals;

// Waits (at most a few seconds) until done() holds, handing queued firings to the listeners meanwhile.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Handing over comes before the check, so a condition on received firings sees the newest
        // ones, and even a limit of zero gives one full try.
        TimerThread::instance().DispatchTimerEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// Lets time pass while firings keep being handed over.
void Pass(std::chrono::milliseconds span) {
    // The condition never holds, so the wait runs its whole span and its false result means
    // nothing.
    WaitFor([] { return false; }, span);
}

class TimerThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Services::ResetForTests();
        timers().Init();
        timers().AddTimerListener([this](const TagTimerEvent& e) { fired.push_back(e); });
    }
    void TearDown() override { Engine::Services::ResetForTests(); }

    static TimerThread& timers() { return TimerThread::instance(); }
    // Counts only firings already handed over; those still queued are not in the list.
    std::size_t FiringsOf(std::uint32_t id) const {
        std::size_t n = 0;
        for (const auto& e : fired)
            n += e.idTimeEvent == id;
        return n;
    }

    std::vector<TagTimerEvent> fired;
};

TEST_F(TimerThreadTest, InitStartsTheForeverTimerZeroInSlotZero) {
    auto zero = timers().FindTimer(0);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->dueTime, 1000);
    EXPECT_EQ(zero->loopTimes, 999u);
    EXPECT_TRUE(zero->isForever);
    EXPECT_EQ(zero->tmrIndex, 0u);
    EXPECT_TRUE(timers().IsSlotUsed(0));
    EXPECT_EQ(timers().FindNullIndex(), 1);

    // The id is already set, so neither the new delay nor the data replaces what is there, and no
    // further slot is taken.
    timers().SetTimer_Loop(0, 5, {std::string("ignored")});
    EXPECT_EQ(timers().FindTimer(0)->dueTime, 1000);
    EXPECT_TRUE(timers().FindTimer(0)->param.empty());
    EXPECT_EQ(timers().usedSlotCount(), 1u);
}

TEST_F(TimerThreadTest, BeforeInitNothingIsSet) {
    TimerThread::ResetForTests();
    // Without Init() the table has no slots to give, so the call leaves no record and the search
    // for a free one answers -1.
    timers().SetTimer_Once(3, 0, {});
    EXPECT_FALSE(timers().FindTimer(3));
    EXPECT_EQ(timers().FindNullIndex(), -1);
}

TEST_F(TimerThreadTest, CountedTimersFireTheirTimesAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::uint32_t id;
        std::size_t firings;
    };
    // The cases run one after another on the same instance, each with its own id, and each must
    // give its slots back before the next begins. Setting a single firing twice adds to the
    // waiting timer instead of replacing it, hence two firings.
    const Case cases[] = {
        {"three times", [] { timers().SetTimer_NTims(5, 20, 3, {std::string("p")}); }, 5, 3},
        {"zero times is once", [] { timers().SetTimer_NTims(6, 20, 0, {std::string("p")}); }, 6, 1},
        {"once, twice in a row",
         [] {
             timers().SetTimer_Once(7, 20, {std::string("p")}),
                 timers().SetTimer_Once(7, 20, {std::string("p")});
         },
         7, 2},
        {"a delay below zero is none", [] { timers().SetTimer_Once(8, -50, {std::string("p")}); }, 8, 1},
    };
    for (const Case& c : cases) {
        fired.clear();
        const auto start = std::chrono::steady_clock::now();
        c.set();
        // (Whether the timer is still there at this point depends on the pool's threads: a short one
        // may already have fired its last; the firings below tell.)
        ASSERT_TRUE(WaitFor([&] { return !timers().FindTimer(c.id); })) << c.what;
        // Waits past further 20 ms periods, so a firing too many would be counted below.
        Pass(60ms);  // nothing more comes
        EXPECT_EQ(FiringsOf(c.id), c.firings) << c.what;
        for (const auto& e : fired) {
            // Every firing carries the caller's data, the repeated ones of a counted timer too.
            ASSERT_EQ(e.param.size(), 1u) << c.what;
            EXPECT_EQ(std::any_cast<std::string>(e.param[0]), "p") << c.what;
        }
        if (c.id == 5) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
        }
        // Waited for and not checked at once, because a slot may be given back a little after its
        // record is gone.
        EXPECT_TRUE(WaitFor([] { return timers().usedSlotCount() == 1u; })) << c.what;  // only timer 0's
    }
}

TEST_F(TimerThreadTest, AnotherOnceForAForeverTimerIsIgnoredAndNTimesAddsOneFiring) {
    // The ten second period keeps the timer's own firings out of this test, so the one firing
    // heard later must come from the added system timer.
    timers().SetTimer_Loop(1, 10000, {});
    timers().SetTimer_Once(1, 10, {});
    // Slot 0 and this timer; the ignored call took none.
    EXPECT_EQ(timers().usedSlotCount(), 2u);
    timers().SetTimer_NTims(1, 10, 4, {});  // one more system timer, the record untouched
    // One slot more and not four: the count of 4 is not applied to a forever timer.
    EXPECT_EQ(timers().usedSlotCount(), 3u);
    ASSERT_TRUE(WaitFor([&] { return FiringsOf(1) == 1; }));
    // The added slot is freed after its single firing, while the record still says forever.
    ASSERT_TRUE(WaitFor([&] { return timers().usedSlotCount() == 2u; }));
    EXPECT_EQ(timers().FindTimer(1)->loopTimes, 999u);
    EXPECT_TRUE(timers().FindTimer(1)->isForever);
}

TEST_F(TimerThreadTest, AForeverTimerFiresUntilKilledAndItsSlotIsFreeAtOnce) {
    timers().SetTimer_Loop(8, 5, {});
    // Remembered before the kill, since the record that holds it goes away then.
    const int slot = static_cast<int>(timers().FindTimer(8)->tmrIndex);
    ASSERT_TRUE(WaitFor([&] { return FiringsOf(8) >= 3; }));
    // A plain sleep and not Pass(), which would hand the firings over and leave none in the queue
    // for the kill to discard.
    std::this_thread::sleep_for(20ms);  // firings queue up meanwhile
    timers().KillTimer(8);
    EXPECT_FALSE(timers().FindTimer(8));
    EXPECT_EQ(timers().FindNullIndex(), slot);
    // Not even a firing queued before the kill arrives.
    const std::size_t seen = FiringsOf(8);
    // Hands over whatever is left; the count must stay the same although the queue was not emptied
    // before the kill.
    Pass(50ms);
    EXPECT_EQ(FiringsOf(8), seen);
    timers().KillTimer(8);  // unknown now: nothing
    timers().KillTimer(12345);
}

TEST_F(TimerThreadTest, ALeftoverFiringDoesNotCountForTheIdSetAnew) {
    // Two firings asked for at once leave a third system timer behind (started by the first firing);
    // it must not count down the timer the id gets next.
    timers().SetTimer_Once(9, 20, {});
    timers().SetTimer_Once(9, 20, {});
    ASSERT_TRUE(WaitFor([&] { return !timers().FindTimer(9); }));
    // Empties the queue before the list is cleared, so a late firing of the old timer isn't taken
    // for one of the new.
    timers().DispatchTimerEvents();  // the last firing was queued before its record went
    fired.clear();
    // The new timer is due long after the 80 ms observed below, so any firing or lowered count in
    // that time could come only from the leftover.
    timers().SetTimer_NTims(9, 100000, 1, {});
    Pass(80ms);
    EXPECT_EQ(FiringsOf(9), 0u);
    ASSERT_TRUE(timers().FindTimer(9));
    EXPECT_EQ(timers().FindTimer(9)->loopTimes, 1u);
}

TEST_F(TimerThreadTest, WithEverySlotTakenSetsAreIgnored) {
    // Together with timer 0 these ids fill the table exactly. They are set in rising order, so id
    // n lands in slot n, and the long delay keeps them all in place during the test.
    for (std::uint32_t id = 1; id < TimerThread::MAX_TMR_EVENT; ++id)
        timers().SetTimer_NTims(id, 100000, 1, {});
    EXPECT_EQ(timers().usedSlotCount(), TimerThread::MAX_TMR_EVENT);
    EXPECT_EQ(timers().FindNullIndex(), -1);
    timers().SetTimer_Loop(20000, 10, {});
    timers().SetTimer_Once(20001, 10, {});
    timers().SetTimer_NTims(20002, 10, 2, {});
    timers().SetTimer_Once(5, 10, {});  // one more firing for a set id needs a slot too
    EXPECT_FALSE(timers().FindTimer(20000) || timers().FindTimer(20001) || timers().FindTimer(20002));
    // The extra firing found no slot, so the count was not raised to 2 either.
    EXPECT_EQ(timers().FindTimer(5)->loopTimes, 1u);
    timers().KillTimer(4321);
    // The one gap is the killed timer's slot, which has the same number as its id.
    EXPECT_EQ(timers().FindNullIndex(), 4321);
}

TEST_F(TimerThreadTest, DelaysTooLongToCountWaitTheLongestDelay) {
    timers().SetTimer_Loop(1, std::numeric_limits<std::int64_t>::max(), {});
    timers().SetTimer_NTims(2, std::numeric_limits<std::int64_t>::min(), 1, {});
    // The record keeps the delay as it was asked for; only the actual wait is limited.
    EXPECT_EQ(timers().FindTimer(1)->dueTime, std::numeric_limits<std::int64_t>::max());
    // The smallest value is below zero and so means no delay. An overflow while converting either
    // delay would show as a missing firing here or an early one for id 1.
    ASSERT_TRUE(WaitFor([&] { return FiringsOf(2) == 1; }));
    EXPECT_EQ(FiringsOf(1), 0u);
}

TEST_F(TimerThreadTest, SetAndKillFromTheMainThreadWhileThePoolFires) {
    // Run under ThreadSanitizer: the tables are shared by this thread and every pool thread.
    for (int round = 0; round < 200; ++round) {
        // Twenty ids are reused round after round, so a set often meets a timer of the same id
        // that is still waiting or just firing.
        const std::uint32_t id = 100 + round % 20;
        switch (round % 4) {
            case 0:
                timers().SetTimer_Loop(id, 1, {round});
                break;
            case 1:
                timers().SetTimer_NTims(id, 0, 3, {round});
                break;
            case 2:
                timers().SetTimer_Once(id, 1, {round});
                break;
            case 3:
                // Kills a timer from an earlier round: in round 3, 3 * 7 % 20 is 1, which is id
                // 101, set to three firings in round 1.
                timers().KillTimer(100 + (round * 7) % 20);
                break;
        }
        timers().FindNullIndex();
        timers().DispatchTimerEvents();
        // A short pause every 16 rounds gives the pool threads time to fire in between.
        if (round % 16 == 0) std::this_thread::sleep_for(1ms);
    }
    // The forever timers never end by themselves, so without these kills the slot count below
    // could not fall to 1.
    for (std::uint32_t id = 100; id < 120; ++id)
        timers().KillTimer(id);
    // Leftover single firings of finished ids free their slots as they fire.
    EXPECT_TRUE(WaitFor([&] { return timers().usedSlotCount() == 1u; }));
    for (std::uint32_t id = 100; id < 120; ++id)
        EXPECT_FALSE(timers().FindTimer(id)) << id;
}

class TimerDeliveryTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Services::ResetForTests();
        TimerThread::instance().Init();
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        PlayerTest::TearDown();
    }
};

TEST_F(TimerDeliveryTest, FiringsReachListenersOnTheMainThreadInAFrame) {
    TimerThread& timers = TimerThread::instance();
    timers.SetTimer_Once(1, 0, {});  // nobody listens yet: dropped
    ASSERT_TRUE(WaitFor([&] { return !timers.FindTimer(1); }));
    EXPECT_EQ(timers.DispatchTimerEvents(), 0u);

    std::vector<std::uint32_t> heard;
    bool onMainThread = true;
    Testing::LogCapture log;
    timers.AddTimerListener([](const TagTimerEvent&) { throw std::runtime_error("listener failed"); });
    timers.AddTimerListener([&](const TagTimerEvent& e) {
        onMainThread = onMainThread && Engine::MainThread::IsCurrent();
        heard.push_back(e.idTimeEvent);
    });

    timers.SetTimer_NTims(2, 0, 2, {});
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (heard.size() < 2 && std::chrono::steady_clock::now() < end) {
        Steps(1);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{2, 2}));
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "listener failed"));
}

TEST_F(TimerDeliveryTest, AMainThreadThatNeverDrainsKeepsOnlyTheNewestFirings) {
    TimerThread& timers = TimerThread::instance();
    std::size_t heard = 0;
    timers.AddTimerListener([&](const TagTimerEvent&) { ++heard; });
    // Fifty firings more than the queue holds, so the limit is certain to be reached.
    const std::size_t many = TimerThread::kMaxQueuedEvents + 50;
    timers.SetTimer_NTims(3, 0, static_cast<std::uint32_t>(many), {});
    const auto end = std::chrono::steady_clock::now() + 20s;
    // WaitFor can't be used here, as it empties the queue on each pass. The record disappears
    // after the last firing was queued, so its absence means that all have been through the queue.
    while (timers.FindTimer(3) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(timers.FindTimer(3));
    // The return value is the number of firings handed over: the 50 that didn't fit are gone, and
    // the listener hears the rest once each.
    EXPECT_EQ(timers.DispatchTimerEvents(), TimerThread::kMaxQueuedEvents);
    EXPECT_EQ(heard, TimerThread::kMaxQueuedEvents);
}

}  // namespace
