/*
 * Checks coroutines run by behaviours: when they start and resume, how they nest, fail and stop,
 * and whether their memory returns to the pool. Routines and the Host behaviour append to one
 * global event list, and a test steps the player by fixed deltas and compares that list with the
 * expected order and frame numbers. A routine runs up to its first wait inside StartCoroutine, and
 * later waits end during a frame, between Update and LateUpdate. The pool tests at the end call
 * the allocator directly or create routines without a player.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/RoutinePool.h"
#include "engine/core/Time.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Coroutine;
using Engine::GameObject;
using Engine::NextFrame;
using Engine::Object;
using Engine::Routine;
using Engine::WaitForSeconds;
using Engine::WaitForSecondsRealtime;

// Shared by Host, Note and the routines, since a routine has no other way to hand results to the
// test. Order matters: it is the order of execution.
std::vector<std::string> g_events;

// Notes the frame and phase of every step a routine takes.
struct Host : Engine::Behaviour {
    // Host's entries carry no '@', which is how Notes() tells them from those of routines.
    void Update() override { g_events.push_back("Update"); }
    void LateUpdate() override { g_events.push_back("LateUpdate"); }
};

// Adds the current frame number, so "end" noted in the fourth frame becomes "end@4".
void Note(const std::string& what) {
    g_events.push_back(what + "@" + std::to_string(Engine::Time::frameCount()));
}

// Marks its destruction so tests can see a routine's frame was torn down.
struct Sentinel {
    // Points at a flag in the test, which must outlive the routine holding the sentinel.
    bool* destroyed;
    ~Sentinel() { *destroyed = true; }
};

class RoutineTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        // The base class comes first, so that the host is created in the player it sets up.
        PlayerTest::SetUp();
        g_events.clear();
        host = GameObject::Create("host")->AddComponent<Host>();
    }
    // Returns the events so far and leaves the list empty, so each call sees only what happened
    // since the last one.
    std::vector<std::string> Take() { return std::exchange(g_events, {}); }
    // Keeps the routines' entries only. Host's entries are dropped for good, because Take() has
    // already emptied the list.
    std::vector<std::string> Notes() {
        std::vector<std::string> out;
        for (auto& e : Take()) {
            if (e.find('@') != std::string::npos) out.push_back(e);
        }
        return out;
    }
    Host* host = nullptr;
};

using Events = std::vector<std::string>;

Routine WaitThenNote(float seconds) {
    Note("begin");
    co_await WaitForSeconds(seconds);
    Note("end");
}

TEST_F(RoutineTest, RunsAtOnceToItsFirstWaitAndResumesBetweenUpdateAndLateUpdate) {
    // The begin entry is there before any frame has run, because StartCoroutine itself runs the
    // routine up to its first wait.
    host->StartCoroutine(WaitThenNote(1.0f));
    EXPECT_EQ(Take(), (Events{"begin@0"}));
    // Four frames of 0.25 s reach 1.0 s despite the rounding of the summed deltas.
    for (int i = 0; i < 3; ++i)
        player->Step(0.25f);
    Take();
    player->Step(0.25f);
    EXPECT_EQ(Take(), (Events{"Update", "end@4", "LateUpdate"}));
}

TEST_F(RoutineTest, WaitsEndInTheFirstFrameWhoseClockHasPassed) {
    struct Case {
        const char* name;
        float timeScale;
        float dt;
        std::function<Routine()> make;
        // The frame number that Note adds to the end entry, counted from the start of the case's
        // own player.
        int expectedFrame;
    };
    // Scaled waits count dt times the scale: 0.25 s at 0.5 is 0.125 s a frame, so 1 s takes 8
    // frames. Real-time waits count dt alone: 4 frames of 0.25 s, or 2 of 0.5 s even with the
    // clock paused.
    const std::vector<Case> cases = {
        {"zero seconds wait a frame", 1.0f, 0.1f, [] { return WaitThenNote(0.0f); }, 1},
        {"tenths add up", 1.0f, 0.1f, [] { return WaitThenNote(1.0f); }, 10},
        {"thirtieths add up", 1.0f, 1.0f / 30, [] { return WaitThenNote(1.0f); }, 30},
        {"scaled time slows waits", 0.5f, 0.25f, [] { return WaitThenNote(1.0f); }, 8},
        {"real time ignores the scale", 0.5f, 0.25f,
         []() -> Routine {
             Note("begin");
             co_await WaitForSecondsRealtime(1.0f);
             Note("end");
         },
         4},
        {"a paused clock still lets real-time waits end", 0.0f, 0.5f,
         []() -> Routine {
             Note("begin");
             co_await WaitForSecondsRealtime(1.0f);
             Note("end");
         },
         2},
        {"next frame", 1.0f, 5.0f,
         []() -> Routine {
             Note("begin");
             co_await NextFrame{};
             Note("end");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case starts the frame count again, which the expected frames rely
        // on.
        StartPlayer();
        g_events.clear();
        Host* h = GameObject::Create("h")->AddComponent<Host>();
        Engine::Time::SetTimeScale(c.timeScale);
        h->StartCoroutine(c.make());
        int frame = 0;
        // The limit ends the loop if a wait never finishes; frame then stays 0 and the check below
        // fails.
        for (int i = 1; i <= 40 && frame == 0; ++i) {
            player->Step(c.dt);
            for (auto& e : Notes()) {
                // The number follows the four characters of "end@", so "end@10" gives 10.
                if (e.starts_with("end@")) frame = std::stoi(e.substr(4));
            }
        }
        EXPECT_EQ(frame, c.expectedFrame);
    }
}

Routine Inner(int frames) {
    Note("inner begin");
    for (int i = 0; i < frames; ++i)
        co_await NextFrame{};
    Note("inner end");
}

TEST_F(RoutineTest, AnAwaitedRoutineRunsNestedAndTheOuterGoesOnWhenItEnds) {
    host->StartCoroutine([]() -> Routine {
        Note("outer begin");
        // Inner starts at once, in frame 0, and resumes in frames 1 and 2. The outer routine goes
        // on in the same frame as Inner ends, with no extra frame between them.
        co_await Inner(2);
        Note("outer end");
    }());
    EXPECT_EQ(Notes(), (Events{"outer begin@0", "inner begin@0"}));
    player->Step(0.1f);
    EXPECT_TRUE(Notes().empty());
    player->Step(0.1f);
    EXPECT_EQ(Notes(), (Events{"inner end@2", "outer end@2"}));
    EXPECT_EQ(player->scene().routineCount(), 0u);
}

TEST_F(RoutineTest, ARoutineCanWaitForAnotherStartedRoutine) {
    Coroutine worker = host->StartCoroutine(WaitThenNote(0.3f));
    // The handle is a parameter and not a capture: the lambda object is gone after this statement,
    // while parameters are copied into the coroutine's frame. The other routines here that need
    // outside data take it the same way.
    host->StartCoroutine([](Coroutine other) -> Routine {
        co_await other;
        Note("after");
    }(worker));
    Take();
    for (int i = 0; i < 5; ++i)
        player->Step(0.1f);
    // The worker's 0.3 s end in frame 3 at 0.1 s a frame, and the waiting routine resumes in that
    // same frame.
    EXPECT_EQ(Notes(), (Events{"end@3", "after@3"}));
    EXPECT_FALSE(worker.running());
}

// Three routines run side by side: one fails uncaught, one catches the failure of a routine it
// awaits, and one only waits. The uncaught exception is logged, the caught one is not, and the
// third still ends in frame 2, the first whose 0.2 s pass its 0.15 s.
TEST_F(RoutineTest, ExceptionsEndOnlyTheirRoutineAndReachAnAwaitingOuterRoutine) {
    Testing::LogCapture log;
    host->StartCoroutine([]() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("routine broke");
    }());
    host->StartCoroutine([]() -> Routine {
        try {
            // An exception that leaves the inner routine is thrown again at this co_await, so an
            // ordinary catch handles it.
            co_await []() -> Routine {
                co_await NextFrame{};
                throw std::runtime_error("inner broke");
            }();
        } catch (const std::runtime_error& e) {
            Note(std::string("caught ") + e.what());
        }
    }());
    host->StartCoroutine(WaitThenNote(0.15f));
    Take();
    Steps(2, 0.1f);
    EXPECT_EQ(Notes(), (Events{"caught inner broke@1", "end@2"}));
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "routine broke"));
    EXPECT_FALSE(log.Contains(Engine::LogType::Exception, "inner broke"));
}

TEST_F(RoutineTest, StoppedRoutinesAreTornDownIncludingNestedFrames) {
    bool outerGone = false, innerGone = false;
    auto inner = [](bool* gone) -> Routine {
        Sentinel s{gone};
        for (;;)
            co_await NextFrame{};
    };
    Coroutine c = host->StartCoroutine([](bool* outer, bool* inner, auto make) -> Routine {
        Sentinel s{outer};
        co_await make(inner);
    }(&outerGone, &innerGone, inner));
    player->Step(0.1f);
    EXPECT_TRUE(c.running());
    // Both routines are suspended at this point, so their frames can be destroyed at once: the
    // sentinels have fired when the call returns, without another frame.
    host->StopCoroutine(c);
    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(innerGone);
    EXPECT_FALSE(c.running());
    player->Step(0.1f);
    EXPECT_EQ(player->scene().routineCount(), 0u);
}

TEST_F(RoutineTest, ARoutineThatStopsItselfEndsAtItsNextWait) {
    // The routine reads its own handle through this pointer. The handle is assigned only when
    // StartCoroutine returns, so the routine waits a frame before using it.
    Coroutine* self = new Coroutine;
    *self = host->StartCoroutine([](Host* h, Coroutine* me) -> Routine {
        co_await NextFrame{};
        // The frame being executed cannot be destroyed under itself, so the stop takes effect at
        // the next co_await and the line in between still runs.
        h->StopCoroutine(*me);
        Note("still running until the wait");
        co_await NextFrame{};
        Note("never");
    }(host, self));
    Steps(3, 0.1f);
    EXPECT_EQ(Notes(), (Events{"still running until the wait@1"}));
    delete self;
}

TEST_F(RoutineTest, RoutinesDieWithTheirBehaviourAndWithDeactivation) {
    bool first = false, second = false;
    auto forever = [](bool* gone) -> Routine {
        Sentinel s{gone};
        for (;;)
            co_await NextFrame{};
    };
    host->StartCoroutine(forever(&first));
    player->Step(0.1f);
    // Deactivating the object tears its routines down immediately.
    host->gameObject()->SetActive(false);
    EXPECT_TRUE(first);

    host->gameObject()->SetActive(true);
    host->StartCoroutine(forever(&second));
    // Destroy takes effect later, during the next step, so the routine is still alive right after
    // the call and gone after the frame.
    Object::Destroy(host);
    EXPECT_FALSE(second);
    player->Step(0.1f);
    EXPECT_TRUE(second);
    EXPECT_EQ(player->scene().routineCount(), 0u);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
    Testing::LogCapture log;
    host->gameObject()->SetActive(false);
    Coroutine c = host->StartCoroutine(WaitThenNote(0));
    EXPECT_FALSE(c);
    // Not even the begin entry appears: a refused routine does not run up to its first wait.
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "inactive"));
}

TEST_F(RoutineTest, AWalkThatDestroysItsOwnObjectAtTheEnd) {
    // The pattern of frame-spread work: a routine on its own object, which it destroys when done.
    auto* walker = GameObject::Create("walker")->AddComponent<Host>();
    // Lets the test ask after the steps whether the object is gone; it compares equal to null once
    // the object has been destroyed.
    Engine::Ref<GameObject> ref(walker->gameObject());
    walker->StartCoroutine([](Host* self) -> Routine {
        for (int i = 0; i < 3; ++i) {
            Note("step");
            co_await WaitForSeconds(0.03f);
        }
        Object::Destroy(self->gameObject());
    }(walker));
    // Each frame of 1/30 s is longer than the 0.03 s wait, so there is one step per frame in 0, 1
    // and 2. The loop ends and the object is destroyed in frame 3; the fourth frame shows that
    // nothing follows.
    Steps(4, 1.0f / 30);
    EXPECT_EQ(Notes(), (Events{"step@0", "step@1", "step@2"}));
    EXPECT_TRUE(ref == nullptr);
}

TEST_F(RoutineTest, ARoutineStoppedByOneItStartedEndsAtItsOwnNextWait) {
    // The inner routine runs inside the outer one's step: the outer is still running when stopped.
    bool outerGone = false;
    // Declared before it is assigned, because the routine receives its address.
    Coroutine outer;
    outer = host->StartCoroutine([](Host* h, Coroutine* self, bool* gone) -> Routine {
        Sentinel s{gone};
        co_await NextFrame{};
        h->StartCoroutine([](Host* h, Coroutine* victim) -> Routine {
            h->StopCoroutine(*victim);
            co_return;
        }(h, self));
        // The stop has already been requested here. The sentinel tells whether the frame was
        // destroyed while still in use, and the text noted shows which happened.
        Note(*gone ? "torn down under its own feet" : "goes on to its wait");
        co_await NextFrame{};
        Note("never");
    }(host, &outer, &outerGone));
    player->Step(0.1f);
    EXPECT_EQ(Notes(), (Events{"goes on to its wait@1"}));
    EXPECT_TRUE(outerGone);
    EXPECT_FALSE(outer.running());
    Steps(2, 0.1f);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(RoutineTest, RoutinesStartedInBulkFromARunningOneAllKeepTheirWaits) {
    // The list of waiting routines grows many times over while the starter is still running.
    constexpr int kStarted = 300;
    host->StartCoroutine([](Host* h) -> Routine {
        co_await NextFrame{};
        // Each call runs its routine up to the first wait at once, which puts 300 entries into the
        // waiting list during the starter's own step.
        for (int i = 0; i < kStarted; ++i)
            h->StartCoroutine(WaitThenNote(0.15f));
        co_await WaitForSeconds(0.25f);
        Note("starter");
        co_await NextFrame{};
        Note("starter again");
    }(host));
    std::vector<Events> frames;
    for (int i = 0; i < 5; ++i) {
        player->Step(0.1f);
        frames.push_back(Notes());
    }
    EXPECT_EQ(frames[0], Events(kStarted, "begin@1"));
    EXPECT_TRUE(frames[1].empty());
    // Started at 0.1 s, the 0.15 s waits are due at 0.25 s: frame 2 at 0.2 s is too early and
    // frame 3 ends them all. The starter is due at 0.35 s, so it resumes in frame 4.
    EXPECT_EQ(frames[2], Events(kStarted, "end@3"));
    EXPECT_EQ(frames[3], (Events{"starter@4"}));
    EXPECT_EQ(frames[4], (Events{"starter again@5"}));
    EXPECT_EQ(player->scene().routineCount(), 0u);
}

// Never ends by itself, so it serves where a routine has to be ended from outside or is not
// started at all.
Routine Forever() {
    for (;;)
        co_await NextFrame{};
}

// Each case ends a routine in a different way, then compares the routine memory in use with the
// amount before it began. A frame or state that is not released shows up as a difference under the
// case's name.
TEST_F(RoutineTest, EveryFrameAndStateGoesBackToThePoolHoweverTheRoutineEnds) {
    struct Case {
        const char* name;
        std::function<void(Host*)> run;
    };
    const Case cases[] = {
        {"runs to its end", [](Host* h) { h->StartCoroutine(WaitThenNote(0.1f)); }},
        {"throws",
         [](Host* h) {
             h->StartCoroutine([]() -> Routine {
                 co_await NextFrame{};
                 throw std::runtime_error("broke");
             }());
         }},
        {"stopped with nested frames",
         [](Host* h) {
             Coroutine c = h->StartCoroutine([]() -> Routine { co_await Forever(); }());
             h->StopCoroutine(c);
         }},
        {"waits on another started routine",
         [](Host* h) {
             Coroutine worker = h->StartCoroutine(WaitThenNote(0.2f));
             h->StartCoroutine([](Coroutine other) -> Routine { co_await other; }(worker));
         }},
        {"dies with its behaviour", [](Host* h) { h->StartCoroutine(Forever()); }},
        {"never started", [](Host*) { Routine unused = Forever(); }},
        {"a frame too big for the pool",
         [](Host* h) {
             h->StartCoroutine([]() -> Routine {
                 // The array is declared before the wait and lives past it, so it belongs to the
                 // coroutine's frame and makes that frame large.
                 std::array<char, 4000> big{};
                 co_await NextFrame{};
                 Note(std::to_string(big.size()));
             }());
         }},
    };
    Testing::LogCapture log;
    for (const Case& c : cases) {
        const std::ptrdiff_t before = Engine::detail::RoutineMemoryInUse();
        auto* h = GameObject::Create(c.name)->AddComponent<Host>();
        c.run(h);
        // Three frames of 0.1 s cover the longest timed wait, 0.2 s. Routines that never finish
        // are ended by destroying their object below.
        Steps(3, 0.1f);
        Object::DestroyImmediate(h->gameObject());
        player->Step(0.1f);
        EXPECT_EQ(Engine::detail::RoutineMemoryInUse(), before) << c.name;
    }
}

TEST(RoutinePool, SlotsOfEverySizeHoldTheirBytesAndComeBackForReuse) {
    using Engine::detail::AllocateRoutineMemory;
    using Engine::detail::FreeRoutineMemory;
    const std::ptrdiff_t before = Engine::detail::RoutineMemoryInUse();
    struct Block {
        unsigned char* p;
        std::size_t size;
    };
    std::vector<Block> blocks;
    // Sizes across every slot size and past the largest, enough of them to fill several blocks.
    for (int round = 0; round < 40; ++round) {
        // The step of 37 gives sizes 1, 38, 75 and so on, running past kRoutineMaxPooled so that
        // requests too large for a slot are covered too.
        for (std::size_t size = 1; size <= Engine::detail::kRoutineMaxPooled + 100; size += 37)
            blocks.push_back({static_cast<unsigned char*>(AllocateRoutineMemory(size)), size});
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A coroutine frame may hold objects of any ordinary type, so each slot needs the
        // strictest fundamental alignment.
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i].p) % alignof(std::max_align_t), 0u);
        // All slots are filled before one is checked, each with the low byte of its index. If two
        // overlapped, the later fill would spoil the earlier pattern.
        std::memset(blocks[i].p, static_cast<int>(i & 0xff), blocks[i].size);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        ASSERT_EQ(std::count(b.p, b.p + b.size, static_cast<unsigned char>(i & 0xff)),
                  static_cast<std::ptrdiff_t>(b.size))
            << "slot " << i << " of " << b.size << " bytes was overwritten";
    }
    void* lastOfOneByte = nullptr;
    for (const Block& b : blocks) {
        // Size 1 occurs once a round, so this ends up as the slot from the last round, the one
        // freed last of that size.
        if (b.size == 1) lastOfOneByte = b.p;
        FreeRoutineMemory(b.p, b.size);
    }
    EXPECT_EQ(Engine::detail::RoutineMemoryInUse(), before);
    // The slot freed last of a size is the next one handed out.
    void* again = AllocateRoutineMemory(1);
    EXPECT_EQ(again, lastOfOneByte);
    FreeRoutineMemory(again, 1);
}

TEST(RoutinePool, FramesMadeAndDroppedOnAnotherThreadWork) {
    std::thread worker([] {
        for (int i = 0; i < 1000; ++i) {
            // Created and dropped without being started, so this exercises only the allocation and
            // release of the frame, away from the main thread.
            Routine r = Forever();
            (void)r;
        }
    });
    worker.join();
    // A frame made here and handed to a worker to drop.
    Routine r = Forever();
    // Ownership moves into the lambda and then into gone, so the frame is released on the worker
    // although it was allocated here. The lambda is mutable because moving from a capture changes
    // it.
    std::thread dropper([r = std::move(r)]() mutable { Routine gone = std::move(r); });
    dropper.join();
}

}  // namespace
