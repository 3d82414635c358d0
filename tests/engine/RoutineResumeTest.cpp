// Routines run inside each other's steps: one started from a running routine runs at once, and the
// interrupted one must get its own waits, its own stop and its own wake back afterwards.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Coroutine;
using Engine::GameObject;
using Engine::NextFrame;
using Engine::Object;
using Engine::Routine;
using Engine::WaitForSeconds;
using Events = std::vector<std::string>;

Events g_notes;

void Note(const std::string& what) {
    g_notes.push_back(what + "@" + std::to_string(Engine::Time::frameCount()));
}

// Marks the teardown of a routine's frame.
struct Sentinel {
    bool* gone;
    ~Sentinel() { *gone = true; }
};

class RoutineResumeTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_notes.clear();
        host = GameObject::Create("host")->AddComponent<Engine::Behaviour>();
    }
    // The notes of `frames` frames of 0.1 s, frame by frame.
    std::vector<Events> Run(int frames) {
        std::vector<Events> out;
        for (int i = 0; i < frames; ++i) {
            player->Step(0.1f);
            out.push_back(std::exchange(g_notes, {}));
        }
        return out;
    }
    Engine::Behaviour* host = nullptr;
};

enum class Inner { Waits, Returns, Throws, StartsOneMore };

Routine Waiting(const char* name, float seconds) {
    co_await WaitForSeconds(seconds);
    Note(name);
}

Routine Started(Engine::Behaviour* h, Inner kind) {
    switch (kind) {
        case Inner::Waits:
            co_await WaitForSeconds(0.2f);
            Note("inner goes on");
            break;
        case Inner::Returns:
            Note("inner returns");
            co_return;
        case Inner::Throws:
            throw std::runtime_error("inner broke at once");
        case Inner::StartsOneMore:
            h->StartCoroutine(Waiting("innermost goes on", 0.3f));
            co_await WaitForSeconds(0.2f);
            Note("inner goes on");
            break;
    }
}

// Starts a routine in the middle of its step, then waits longer than the one it started.
Routine Starter(Engine::Behaviour* h, Inner kind, bool fromAFrame) {
    if (fromAFrame) co_await NextFrame{};
    h->StartCoroutine(Started(h, kind));
    co_await WaitForSeconds(0.5f);
    Note("outer goes on");
}

TEST_F(RoutineResumeTest, AStartedRoutineHandsTheStepBackWithItsWaitsKeptApart) {
    struct Case {
        const char* name;
        Inner inner;
        Events expected;  // after the step that starts the inner one: frame -> note
    };
    const Case cases[] = {
        {"the inner one waits", Inner::Waits, {"inner goes on@+2", "outer goes on@+5"}},
        {"the inner one returns at once", Inner::Returns, {"inner returns@+0", "outer goes on@+5"}},
        {"the inner one throws at once", Inner::Throws, {"outer goes on@+5"}},
        {"the inner one starts a third",
         Inner::StartsOneMore,
         {"inner goes on@+2", "innermost goes on@+3", "outer goes on@+5"}},
    };
    for (const bool fromAFrame : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fromAFrame ? ", started from a frame" : ", started at once"));
            StartPlayer();
            g_notes.clear();
            Testing::LogCapture log;
            auto* h = GameObject::Create("h")->AddComponent<Engine::Behaviour>();
            h->StartCoroutine(Starter(h, c.inner, fromAFrame));
            std::vector<Events> frames{std::exchange(g_notes, {})};  // the start itself, frame 0
            for (Events& f : Run(8))
                frames.push_back(std::move(f));
            const int first = fromAFrame ? 1 : 0;
            Events seen;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                for (const std::string& e : frames[f]) {
                    const std::string what = e.substr(0, e.find('@'));
                    EXPECT_EQ(e.substr(e.find('@') + 1), std::to_string(f))
                        << "the frame counter and the step disagree";
                    seen.push_back(what + "@+" + std::to_string(static_cast<int>(f) - first));
                }
            }
            EXPECT_EQ(seen, c.expected);
            EXPECT_EQ(log.Contains(Engine::LogType::Exception, "inner broke at once"),
                      c.inner == Inner::Throws);
            EXPECT_EQ(player->scene().routineCount(), 0u);
        }
    }
}

// Stops the routine that runs it in the middle of its step, in one of the ways a game does.
enum class StopBy { StopCoroutine, StopAllCoroutines, DestroyingItsObject, OneItStarted };

struct SelfStop {
    Engine::Behaviour* host;
    StopBy how;
    Coroutine self;
};

Routine StopsItself(SelfStop* s, bool fromAFrame, bool* gone) {
    Sentinel sentinel{gone};
    if (fromAFrame) co_await NextFrame{};
    switch (s->how) {
        case StopBy::StopCoroutine:
            s->host->StopCoroutine(s->self);
            break;
        case StopBy::StopAllCoroutines:
            s->host->StopAllCoroutines();
            break;
        case StopBy::DestroyingItsObject:
            // Its behaviour, the routine's other owner, is gone before the step ends.
            Object::DestroyImmediate(s->host->gameObject());
            break;
        case StopBy::OneItStarted: {
            auto* other = GameObject::Create("other")->AddComponent<Engine::Behaviour>();
            other->StartCoroutine([](Engine::Behaviour* victim) -> Routine {
                victim->StopAllCoroutines();
                co_await NextFrame{};
                Note("the one it started goes on");
            }(s->host));
            break;
        }
    }
    Note(*gone ? "torn down under its own feet" : "runs on to its wait");
    co_await NextFrame{};
    Note("never");
}

TEST_F(RoutineResumeTest, ARoutineStoppedWhileItRunsEndsAtItsNextWait) {
    const StopBy ways[] = {StopBy::StopCoroutine, StopBy::StopAllCoroutines, StopBy::DestroyingItsObject,
                           StopBy::OneItStarted};
    for (const bool fromAFrame : {false, true}) {
        for (const StopBy how : ways) {
            // Its own handle exists only once StartCoroutine has returned.
            if (how == StopBy::StopCoroutine && !fromAFrame) continue;
            SCOPED_TRACE(std::to_string(static_cast<int>(how)) + (fromAFrame ? " from a frame" : " at once"));
            StartPlayer();
            g_notes.clear();
            bool gone = false;
            SelfStop s{GameObject::Create("h")->AddComponent<Engine::Behaviour>(), how, {}};
            s.self = s.host->StartCoroutine(StopsItself(&s, fromAFrame, &gone));
            std::vector<Events> frames{std::exchange(g_notes, {})};
            for (Events& f : Run(3))
                frames.push_back(std::move(f));
            const std::size_t stepped = fromAFrame ? 1 : 0;
            EXPECT_EQ(frames[stepped][0], "runs on to its wait@" + std::to_string(stepped));
            EXPECT_TRUE(gone);
            EXPECT_FALSE(s.self.running());
            Events later;
            for (std::size_t f = stepped + 1; f < frames.size(); ++f)
                later.insert(later.end(), frames[f].begin(), frames[f].end());
            if (how == StopBy::OneItStarted) {
                EXPECT_EQ(later, (Events{"the one it started goes on@" + std::to_string(stepped + 1)}));
            } else {
                EXPECT_TRUE(later.empty());
            }
        }
    }
}

Routine Counting(int* runs) {
    for (;;) {
        ++*runs;
        co_await NextFrame{};
    }
}

TEST_F(RoutineResumeTest, RoutinesStoppedAfterTheSceneMovedTheirWakesStayStopped) {
    // Many starts grow the scene's list several times over, and every end compacts it: each stop
    // below reaches a routine whose wake has moved since it started.
    constexpr int kCount = 64;
    std::vector<int> runs(2 * kCount);
    std::vector<Coroutine> routines;
    for (int i = 0; i < kCount; ++i)
        routines.push_back(host->StartCoroutine(Counting(&runs[i])));
    // More, started from a running routine, which join the list after the frame's pass; half of
    // them are stopped in that same step.
    auto* starter = GameObject::Create("starter")->AddComponent<Engine::Behaviour>();
    starter->StartCoroutine(
        [](Engine::Behaviour* h, std::vector<int>* runs, std::vector<Coroutine>* out) -> Routine {
            co_await NextFrame{};
            for (int i = kCount; i < 2 * kCount; ++i)
                out->push_back(h->StartCoroutine(Counting(&(*runs)[i])));
            for (int i = kCount; i < 2 * kCount; i += 2)
                h->StopCoroutine((*out)[i]);
        }(host, &runs, &routines));
    auto stopEvery = [&](std::size_t step, std::size_t offset) {
        for (std::size_t i = offset; i < routines.size(); i += step)
            host->StopCoroutine(routines[i]);
    };
    stopEvery(4, 1);  // before any frame
    player->Step(0.1f);
    stopEvery(4, 3);  // after the first compaction and the late starts joined
    player->Step(0.1f);
    player->Step(0.1f);
    for (int i = 0; i < 2 * kCount; ++i) {
        // Runs: its first step, then one a frame while it is not stopped.
        const bool late = i >= kCount;
        int expected = 0;
        if (!late)
            expected = i % 4 == 1 ? 1 : i % 4 == 3 ? 2 : 4;
        else
            expected = i % 2 == 0 || i % 4 == 3 ? 1 : 3;
        EXPECT_EQ(runs[i], expected) << "routine " << i;
        EXPECT_EQ(routines[i].running(), expected == (late ? 3 : 4)) << "routine " << i;
    }
    EXPECT_EQ(player->scene().routineCount(), static_cast<std::size_t>(kCount / 2 + kCount / 4));
}

}  // namespace
