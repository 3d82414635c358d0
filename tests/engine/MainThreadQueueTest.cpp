/*
 * Checks a queue that takes jobs from several threads and runs them on the thread that drains it,
 * first on queues local to a test, then on the shared instance a player's frame drains. The jobs
 * append to lists, so comparing a list with the order of posting shows what ran, when, and what
 * was taken away. Lanes feed the same queue but can bound, drop, clear or drain their own jobs.
 * The frame test posts from a component's callbacks and reads off where the drain falls; its list
 * and the shared queue outlive a test, so both are cleared.
 */
#include "engine/core/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::MainThreadQueue;
using Strings = std::vector<std::string>;

TEST(MainThreadQueue, RunsWhatWaitedInOrderAndWhatADrainPostsInTheNextOne) {
    MainThreadQueue queue;
    Strings ran;
    queue.Post([&] { ran.push_back("a"); });
    queue.Post([&] {
        ran.push_back("b");
        queue.Post([&] { ran.push_back("posted while draining"); });
    });
    queue.Post(nullptr);  // nothing to run: not queued
    queue.Post([&] { ran.push_back("c"); });
    EXPECT_EQ(queue.size(), 3u);

    // Drain returns the number of jobs it ran. Running "b" adds a fourth job, which is left over,
    // so this returns 3 and the size below is 1.
    EXPECT_EQ(queue.Drain(), 3u);
    EXPECT_EQ(ran, (Strings{"a", "b", "c"}));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran.back(), "posted while draining");
    EXPECT_EQ(queue.Drain(), 0u);

    queue.Post([&] { ran.push_back("cleared"); });
    queue.Clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.Drain(), 0u);
    // Three jobs from the first drain and one from the second; the cleared job added nothing.
    EXPECT_EQ(ran.size(), 4u);
}

TEST(MainThreadQueue, AThrowingJobIsLoggedAndTheOthersStillRun) {
    MainThreadQueue queue;
    Testing::LogCapture log;
    Strings ran;
    queue.Post([&] { ran.push_back("before"); });
    queue.Post([] { throw std::runtime_error("the job broke"); });
    // An int has no what(), so the log gets the words "unknown exception" instead of a message.
    queue.Post([] { throw 42; });
    queue.Post([&] { ran.push_back("after"); });
    // Jobs that threw count as run: four are returned although two left a mark.
    EXPECT_EQ(queue.Drain(), 4u);
    EXPECT_EQ(ran, (Strings{"before", "after"}));
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "the job broke"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "unknown exception"));
}

TEST(MainThreadQueue, JobsPostedFromManyThreadsAllRunEachThreadsInItsOrder) {
    // Run under ThreadSanitizer: posts race each other and the draining thread.
    MainThreadQueue queue;
    // A bound of 0 means no limit. The threads put 1000 jobs through this lane, and a bound could
    // push some of them out.
    MainThreadQueue::Lane lane(0, queue);
    constexpr int kThreads = 4;
    constexpr int kJobs = 500;
    // One list per posting thread. The jobs that fill them run in Drain on this thread, so the
    // lists need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kJobs; ++i) {
                auto job = [&seen, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); };
                // Odd numbers go straight to the queue and even ones through the lane, so a
                // thread's 0, 1, 2, ... comes out in order only if both routes share one order.
                if (i % 2) {
                    queue.Post(job);
                } else {
                    lane.Post(job, 7);
                }
            }
            // Counted down after the thread's last post, so when the loop below sees 0, every job
            // is already in the queue.
            --running;
        });
    }
    std::size_t ran = 0;
    while (running > 0)
        ran += queue.Drain();
    for (auto& t : threads)
        t.join();
    // Picks up jobs posted after the loop's last drain but before the count reached 0.
    ran += queue.Drain();
    EXPECT_EQ(ran, std::size_t{kThreads * kJobs});
    // The jobs were run by the queue's Drain, not the lane's, and the lane's count must follow
    // that too.
    EXPECT_EQ(lane.waiting(), 0u);
    for (const auto& one : seen) {
        ASSERT_EQ(one.size(), std::size_t{kJobs});
        for (int i = 0; i < kJobs; ++i)
            EXPECT_EQ(one[static_cast<std::size_t>(i)], i);
    }
}

TEST(MainThreadQueue, ALaneTakesItsOwnJobsAwayAndLeavesEveryoneElses) {
    struct Case {
        const char* what;
        void (*act)(MainThreadQueue::Lane&);
        Strings ran;
    };
    // The queue holds x1, a (key 1), b (key 2), x2, c (key 2). Drop(2) takes b and c; Drop(0)
    // matches no job here.
    const Case cases[] = {
        {"nothing", [](MainThreadQueue::Lane&) {}, {"x1", "a", "b", "x2", "c"}},
        {"drop by key", [](MainThreadQueue::Lane& l) { l.Drop(2); }, {"x1", "a", "x2"}},
        {"drop of an unmarked key", [](MainThreadQueue::Lane& l) { l.Drop(0); }, {"x1", "a", "b", "x2", "c"}},
        {"clear", [](MainThreadQueue::Lane& l) { l.Clear(); }, {"x1", "x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainThreadQueue queue;
        Strings ran;
        auto note = [&ran](const char* what) { return [&ran, what] { ran.push_back(what); }; };
        // Declared after the queue and so destroyed before it: a lane that ends takes its jobs out
        // of the queue, which must still exist.
        MainThreadQueue::Lane lane(0, queue);
        queue.Post(note("x1"));
        lane.Post(note("a"), 1);
        lane.Post(note("b"), 2);
        queue.Post(note("x2"));
        lane.Post(note("c"), 2);
        c.act(lane);
        queue.Drain();
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(lane.waiting(), 0u);
    }

    // The lane's end takes its jobs: they may capture the owner.
    MainThreadQueue queue;
    Strings ran;
    auto lane = std::make_unique<MainThreadQueue::Lane>(0, queue);
    lane->Post([&] { ran.push_back("owner's"); });
    queue.Post([&] { ran.push_back("other"); });
    lane.reset();
    queue.Drain();
    EXPECT_EQ(ran, (Strings{"other"}));
}

TEST(MainThreadQueue, ABoundedLaneKeepsItsNewestJobs) {
    MainThreadQueue queue;
    MainThreadQueue::Lane lane(3, queue);
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(-1); });
    // From the fourth post on, each new job pushes out the lane's oldest: after ten posts 7, 8 and
    // 9 are left.
    for (int i = 0; i < 10; ++i)
        lane.Post([&ran, i] { ran.push_back(i); });
    EXPECT_EQ(lane.waiting(), 3u);
    EXPECT_EQ(queue.size(), 4u);  // the bound is the lane's: the other job stays
    EXPECT_EQ(queue.Drain(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{-1, 7, 8, 9}));
}

TEST(MainThreadQueue, ALaneDrainsOnlyItsOwnJobsAndAJobMayDropTheOnesBehindIt) {
    MainThreadQueue queue;
    MainThreadQueue::Lane lane(0, queue);
    Strings ran;
    queue.Post([&] { ran.push_back("other"); });
    // Runs while the job with key 5 is already waiting in the same drain. Drop still removes it,
    // and the new post waits for a later drain, so the lane's Drain counts 2.
    lane.Post([&] {
        ran.push_back("first");
        lane.Drop(5);
        lane.Post([&] { ran.push_back("posted while draining"); });
    });
    lane.Post([&] { ran.push_back("dropped"); }, 5);
    lane.Post([&] { ran.push_back("last"); });
    EXPECT_EQ(lane.Drain(), 2u);
    EXPECT_EQ(ran, (Strings{"first", "last"}));
    EXPECT_EQ(lane.waiting(), 1u);
    // The lane's drain passed over "other" although it stood first; it now runs ahead of the job
    // posted later.
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (Strings{"first", "last", "other", "posted while draining"}));
}

// Where the frame drains the queue: after the Update calls, before the routines and LateUpdate.
Strings g_frame;

// The job from Update runs in the same frame. The one from LateUpdate comes after the frame's
// drain and waits for the next frame.
struct Poster : Engine::Behaviour {
    void Update() override {
        g_frame.push_back("Update");
        MainThreadQueue::instance().Post([] { g_frame.push_back("posted in Update"); });
    }
    void LateUpdate() override {
        g_frame.push_back("LateUpdate");
        MainThreadQueue::instance().Post([] { g_frame.push_back("posted in LateUpdate"); });
    }
};

// Waits before it records, so an entry stands for a resumed step and not for the start of the
// routine.
Engine::Routine EveryFrame() {
    for (;;) {
        co_await Engine::NextFrame{};
        g_frame.push_back("routine");
    }
}

class MainThreadQueueFrame : public Testing::PlayerTest {
protected:
    // The last LateUpdate leaves a job in the shared queue, which would otherwise run in a later
    // test's drain.
    void TearDown() override {
        MainThreadQueue::instance().Clear();
        PlayerTest::TearDown();
    }
};

TEST_F(MainThreadQueueFrame, TheFrameRunsTheJobsAfterUpdateAndBeforeTheRoutines) {
    auto* poster = Engine::GameObject::Create("poster")->AddComponent<Poster>();
    poster->StartCoroutine(EveryFrame());
    g_frame.clear();
    MainThreadQueue::instance().Post([] { g_frame.push_back("posted between frames"); });
    player->Step(1.0f / 30);
    EXPECT_EQ(g_frame,
              (Strings{"Update", "posted between frames", "posted in Update", "routine", "LateUpdate"}));
    g_frame.clear();
    player->Step(1.0f / 30);
    // The job left by the first frame's LateUpdate was posted before this frame's Update, so it
    // runs first.
    EXPECT_EQ(g_frame,
              (Strings{"Update", "posted in LateUpdate", "posted in Update", "routine", "LateUpdate"}));
}

}  // namespace
