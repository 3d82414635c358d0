/*
 * Starts a player from options, flags and environment variables, then drives its frames and checks
 * what components, quit filters, signals, the watchdog and log listeners make of them. Small
 * components serve as probes: they record input or fixed steps, or ask to quit in a chosen frame,
 * and the test reads the result once Step, Run or RunFrames returns. In the stall tests a
 * component keeps its frame busy until a handler, called while that frame is stuck, sets a shared
 * flag. Cases that end the process run in a child through EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "support/PlayerFixture.h"

namespace {

// Gives up silently when the file cannot be opened. The test that uses it compares the file's
// content afterwards, so a failed write shows up there.
void WriteText(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

using Engine::Application;
using Engine::GameObject;
using Engine::Input;
using Engine::Player;
using Engine::PlayerOptions;

TEST(PlayerStart, SetsUpTheFoldersAndReadsTheSettings) {
    Testing::TempDir dir;
    dir.Write("package/settings.json", R"({"WebUrl": "http://updates.test/"})");
    PlayerOptions options;
    options.packagePath = (dir / "package").string();
    // Neither "deep" nor "data" exists yet, so the start has to create the parent folder as well.
    options.dataPath = (dir / "deep/data").string();
    Player player(options);
    EXPECT_EQ(Application::dataPath(), options.packagePath);
    EXPECT_EQ(Application::persistentDataPath(), options.dataPath);
    EXPECT_EQ(Application::streamingAssetsPath(), options.packagePath + "/streaming");
    EXPECT_TRUE(std::filesystem::is_directory(options.dataPath));
    EXPECT_EQ(Engine::Settings::instance().GetString("WebUrl", ""), "http://updates.test/");
    EXPECT_EQ(Player::current(), &player);
}

TEST(PlayerStart, FoldersComeFromFlagsThenTheEnvironment) {
    std::vector<std::string> args = {"--frames", "3", "--package", "/pkg", "--data", "/d", "x"};
    // FromArgs takes the flags it knows, with their values, out of the list and leaves the rest in
    // order for the caller.
    PlayerOptions options = PlayerOptions::FromArgs(args);
    EXPECT_EQ(options.packagePath, "/pkg");
    EXPECT_EQ(options.dataPath, "/d");
    EXPECT_EQ(args, (std::vector<std::string>{"--frames", "3", "x"}));
    // A flag at the end of the list has no value to take, which is a start-up error.
    std::vector<std::string> bad = {"--data"};
    EXPECT_THROW(PlayerOptions::FromArgs(bad), Engine::StartupError);

    Testing::TempDir dir;
    // The player below gets no options, so its folders come from these variables. They are unset
    // afterwards because they would reach later tests in this process.
    setenv("HOLLIN_PACKAGE", dir.str().c_str(), 1);
    setenv("HOLLIN_DATA", (dir / "env-data").c_str(), 1);
    {
        Player player;
        EXPECT_EQ(Application::dataPath(), dir.str());
        EXPECT_EQ(Application::persistentDataPath(), (dir / "env-data").string());
    }
    unsetenv("HOLLIN_PACKAGE");
    unsetenv("HOLLIN_DATA");
}

TEST(PlayerStart, ADataFolderThatCannotBeMadeIsOneClearLineAndExitStatusOne) {
    Testing::TempDir dir;
    dir.Write("file", "not a folder");
    PlayerOptions options;
    options.packagePath = dir.str();
    // The path leads through a regular file, so creating the folder fails whatever rights the user
    // running the test has.
    options.dataPath = (dir / "file/data").string();
    testing::internal::CaptureStderr();
    // The constructor throws before the 0 can be returned; RunGuarded turns that into the message,
    // headed by the name given here, and status 1.
    int status = Engine::RunGuarded("hollin", [&] {
        Player player(options);
        return 0;
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.find("hollin: cannot create the data folder " + options.dataPath), 0u) << err;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // A start that failed must not leave a half-made player behind as the current one.
    EXPECT_EQ(Player::current(), nullptr);
}

TEST(PlayerStart, AMalformedSettingsFileStopsStartWithItsNameAndPosition) {
    Testing::TempDir dir;
    dir.Write("settings.json", "{\n  \"WebUrl\": \"x\",\n  oops\n}");
    PlayerOptions options;
    options.packagePath = dir.str();
    options.dataPath = (dir / "data").string();
    try {
        Player player(options);
        FAIL() << "expected a start-up error";
    } catch (const Engine::StartupError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find((dir / "settings.json").string()), std::string::npos) << what;
        EXPECT_NE(what.find("line 3"), std::string::npos) << what;
    }
}

class FrameTest : public Testing::PlayerTest {};

// Adds one entry per Update, so the entry at index n belongs to the probe's frame n + 1.
struct InputProbe : Engine::Behaviour {
    void Update() override {
        downs.push_back(Input::GetMouseButtonDown(0));
        held.push_back(Input::GetMouseButton(0));
    }
    std::vector<bool> downs, held;
};

TEST_F(FrameTest, APressFedBetweenFramesIsDownForExactlyOneFrame) {
    auto* probe = GameObject::Create("probe")->AddComponent<InputProbe>();
    // Pressed before the first frame and released before the third: down in frame 1, held in
    // frames 1 and 2.
    Input::PressButton(0);
    Steps(2);
    Input::ReleaseButton(0);
    Steps(1);
    EXPECT_EQ(probe->downs, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(probe->held, (std::vector<bool>{true, true, false}));
}

// Keeps the deltaTime seen inside FixedUpdate, which is the fixed step of 0.02 and not the frame's
// 0.05.
struct FixedCounter : Engine::Behaviour {
    void FixedUpdate() override {
        ++steps;
        delta = Engine::Time::deltaTime();
    }
    int steps = 0;
    float delta = 0;
};

TEST_F(FrameTest, FixedStepsKeepPaceWithScaledTimeAndLongFramesAreCapped) {
    auto* counter = GameObject::Create("fixed")->AddComponent<FixedCounter>();
    // Each frame is worth 2.5 steps. The half step left over must carry to the next frame: 10
    // frames give 25 steps, where dropping it would give 20.
    Steps(10, 0.05f);  // 0.5 s at 0.02 s per step
    EXPECT_EQ(counter->steps, 25);
    EXPECT_FLOAT_EQ(counter->delta, 0.02f);
    EXPECT_EQ(Engine::Time::frameCount(), 10);
    EXPECT_NEAR(Engine::Time::time(), 0.5f, 1e-5);

    counter->steps = 0;
    player->Step(10.0f);  // a stall: only maximumDeltaTime is caught up
    // Without the cap, 10 s would mean 500 steps. About 0.33 s is caught up, and the range of 16
    // to 17 allows for the fraction of a step.
    EXPECT_LE(counter->steps, 17);
    EXPECT_GE(counter->steps, 16);
}

TEST_F(FrameTest, QuitFiltersCanCancelAndRunEndsWhenAQuitGoesThrough) {
    int asked = 0;
    Engine::ListenerId guard = Application::AddQuitFilter([&] {
        ++asked;
        return false;
    });
    // A filter that returns false refuses the quit: the call returns false and no request stays
    // behind to end a later Run.
    EXPECT_FALSE(Application::Quit());
    EXPECT_FALSE(Application::quitRequested());
    // With the filter gone, the quit in frame 3 goes through. Its code 7 becomes Run's result, and
    // the filter's count stays at 1.
    Application::RemoveQuitFilter(guard);

    struct Quitter : Engine::Behaviour {
        void Update() override {
            if (Engine::Time::frameCount() == 3) Application::Quit(7);
        }
    };
    GameObject::Create("q")->AddComponent<Quitter>();
    Application::SetTargetFrameRate(200);
    EXPECT_EQ(player->Run(), 7);
    EXPECT_EQ(Engine::Time::frameCount(), 3);
    EXPECT_EQ(asked, 1);
}

TEST_F(FrameTest, AForcedQuitSkipsTheFiltersAndEndsRun) {
    int asked = 0;
    // This filter would refuse if it were asked, so the forced quit ends Run only by passing it
    // over.
    Application::AddQuitFilter([&] {
        ++asked;
        return false;
    });
    struct Closer : Engine::Behaviour {
        void Update() override {
            if (Engine::Time::frameCount() == 2) Application::ForceQuit(3);
        }
    };
    GameObject::Create("c")->AddComponent<Closer>();
    Application::SetTargetFrameRate(200);
    EXPECT_EQ(player->Run(), 3);
    EXPECT_EQ(Engine::Time::frameCount(), 2);
    EXPECT_EQ(asked, 0);
}

TEST_F(FrameTest, TheFirstInterruptAsksToQuitThroughTheFilters) {
    Engine::ListenerId guard = Application::AddQuitFilter([] { return false; });
    struct Interrupter : Engine::Behaviour {
        void Update() override {
            // raise returns after the signal's handler has run on this thread, so the frame
            // carries on and the quit is put to the filter.
            if (Engine::Time::frameCount() == 2) std::raise(SIGINT);
        }
    };
    GameObject::Create("i")->AddComponent<Interrupter>();
    Application::SetTargetFrameRate(500);
    player->Run(0.2);  // the filter refuses: runs for the whole time
    // At 500 frames a second 0.2 s has room for about 100 frames. Asking for more than 5 shows the
    // run went on past the signal in frame 2 and still allows for a slow machine.
    EXPECT_GT(Engine::Time::frameCount(), 5);
    Application::RemoveQuitFilter(guard);
}

// Stands in for scripts stuck in a loop: busy in its frame until the stall handler tells it to stop.
struct Spinner : Engine::Behaviour {
    // Left null, the spin has no end, so a test sets it before the busy frame.
    std::atomic<bool>* stop = nullptr;
    // Other frames return at once, so stepping on after the stall does not block again.
    int frame = 1;
    // Raises the quit signal just before the spin, so it arrives in a frame that cannot get round
    // to answering it.
    bool signalFirst = false;
    void Update() override {
        if (Engine::Time::frameCount() != frame) return;
        if (signalFirst) std::raise(SIGTERM);
        while (stop == nullptr || !stop->load())
            std::this_thread::yield();
    }
};

// What the watchdog asked of the stand-in scripts.
struct StallRecord {
    // The counters and the flag are atomic because the handlers run while the main thread is still
    // spinning in Update.
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::atomic<int> withdrawn{0};
    std::mutex m;
    std::string reason;

    Engine::StallHandler Handler() {
        Engine::StallHandler h;
        h.interrupt = [this](const std::string& why) {
            {
                std::lock_guard lock(m);
                reason = why;
            }
            // Counted, and the reason stored, before the flag is set: a spinner let go by the flag
            // leaves both for the test to read.
            ++asked;
            stop = true;
        };
        h.withdraw = [this] { ++withdrawn; };
        return h;
    }
};

TEST_F(FrameTest, AQuitSignalTheFrameCannotAnswerInterruptsItAndQuitsPastTheFilters) {
    int filtered = 0;
    Engine::ListenerId guard = Application::AddQuitFilter([&] {
        ++filtered;
        return false;
    });
    StallRecord record;
    // The first number is how long a frame may go on after a quit signal, as the reason below
    // repeats. The second is the time allowed after the interrupt, here far more than the spinner
    // needs.
    player->Watch({0.05, 30, true}, record.Handler());
    auto* spinner = GameObject::Create("s")->AddComponent<Spinner>();
    spinner->stop = &record.stop;
    spinner->frame = 2;
    spinner->signalFirst = true;
    Application::SetTargetFrameRate(200);
    EXPECT_EQ(player->Run(), 1);
    EXPECT_EQ(Engine::Time::frameCount(), 2);
    EXPECT_EQ(filtered, 0);
    // The request may be repeated while the frame is still busy, so only a lower bound is checked;
    // the withdrawal comes once.
    EXPECT_GE(record.asked.load(), 1);
    EXPECT_EQ(record.withdrawn.load(), 1);
    EXPECT_EQ(record.reason, "the player was asked to quit and the frame did not end within 0.05 s");
    // Ends the watch while the record its handlers point into still exists.
    player->StopWatching();
    Application::RemoveQuitFilter(guard);
}

TEST_F(FrameTest, WorkPastItsDeadlineIsInterruptedAndClearingTheDeadlineWithdraws) {
    StallRecord record;
    // With 30 s for both limits and no signal raised, the deadline is what triggers the interrupt.
    player->Watch({30, 30, false}, record.Handler());
    GameObject::Create("s")->AddComponent<Spinner>()->stop = &record.stop;
    player->SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(20),
                        "the case ran long");
    player->Step(1.0f / 30);  // ends once interrupted
    EXPECT_EQ(record.reason, "the case ran long");
    // The end of the frame does not withdraw the interrupt; clearing the deadline does.
    EXPECT_EQ(record.withdrawn.load(), 0);
    player->ClearDeadline();
    EXPECT_EQ(record.withdrawn.load(), 1);
    const int asked = record.asked.load();
    Steps(3);  // no deadline, no signal: nothing is asked
    EXPECT_EQ(record.asked.load(), asked);
}

// What stops nothing ends the process: one line on standard error, the program's last words, status 1.
TEST_F(FrameTest, WorkThatDoesNotStopWhenInterruptedEndsTheProcess) {
    // The statement below runs in a child process, whose memory this process cannot see, so the
    // last words come back through a file.
    const std::string words = (dir / "last-words").string();
    // The deadline is already due and no interrupt handler is set, so nothing stops the loop and
    // the process ends 0.05 s after the interrupt. The pattern is a regular expression, hence the
    // escaped brackets.
    EXPECT_EXIT(
        {
            Engine::StallHandler h;
            h.position = [] { return std::string("Logic/Main.lua:3"); };
            h.beforeExit = [words](const std::string& line) { WriteText(words, line); };
            player->Watch({30, 0.05, false}, h);
            player->SetDeadline(std::chrono::steady_clock::now(), "the case ran long");
            for (;;)
                std::this_thread::yield();
        },
        testing::ExitedWithCode(1),
        "error: the case ran long, and it did not stop within 0.05 s of being interrupted: exiting now "
        "\\(the scripts were at Logic/Main.lua:3\\)");
    // beforeExit gets the line without the "error: " that standard error shows.
    EXPECT_EQ(Testing::ReadFile(words),
              "the case ran long, and it did not stop within 0.05 s of being interrupted: exiting now (the "
              "scripts were at Logic/Main.lua:3)");
}

TEST_F(FrameTest, ASecondQuitSignalEndsTheProcessEvenMidFrame) {
    // Both limits are 30 s, so the exit comes from the second signal and not from a timeout.
    // SIGTERM and SIGINT count together.
    EXPECT_EXIT(
        {
            player->Watch({30, 30, true});
            std::raise(SIGTERM);
            std::raise(SIGINT);
            for (;;)
                std::this_thread::yield();
        },
        testing::ExitedWithCode(1), "error: a second quit signal came while the main thread was still busy");
}

TEST_F(FrameTest, RunFramesUsesTheTargetRateDelta) {
    Application::SetTargetFrameRate(30);
    // Each frame advances game time by 1/30 s whatever the clock says: 30 frames make 1 s, give or
    // take float rounding.
    player->RunFrames(30);
    EXPECT_EQ(Engine::Time::frameCount(), 30);
    EXPECT_NEAR(Engine::Time::time(), 1.0f, 1e-4);
}

TEST_F(FrameTest, OpenURLGoesThroughTheReplaceableHandler) {
    std::string opened;
    // The handler stands in for whatever would open the address, so the call just fills the
    // string.
    Application::SetOpenURLHandler([&](const std::string& url) { opened = url; });
    Application::OpenURL("https://example.invalid/app");
    EXPECT_EQ(opened, "https://example.invalid/app");
}

TEST_F(FrameTest, MainThreadLogEventsSeeOnlyMainThreadMessages) {
    std::vector<std::string> mainSeen, anySeen;
    std::mutex m;
    Engine::ListenerId a = Application::AddLogMessageReceived(
        [&](const std::string& text, const std::string&, Engine::LogType) { mainSeen.push_back(text); });
    Engine::ListenerId b = Application::AddLogMessageReceivedThreaded(
        [&](const std::string& text, const std::string&, Engine::LogType) {
            // The threaded listener is called on the thread that logs, so the list it shares needs
            // the lock; the main-thread listener's list does not.
            std::lock_guard lock(m);
            anySeen.push_back(text);
        });
    Engine::Debug::Log("from main");
    // Joined at once, so the worker's message is delivered before the listeners go and the order
    // of the two is fixed.
    std::thread([] { Engine::Debug::Log("from worker"); }).join();
    Application::RemoveLogMessageReceived(a);
    Application::RemoveLogMessageReceivedThreaded(b);
    EXPECT_EQ(mainSeen, (std::vector<std::string>{"from main"}));
    EXPECT_EQ(anySeen, (std::vector<std::string>{"from main", "from worker"}));
}

TEST_F(FrameTest, AMessageLoggedByAListenerDoesNotComeBackToIt) {
    int calls = 0;
    Engine::ListenerId id =
        Application::AddLogMessageReceived([&](const std::string&, const std::string&, Engine::LogType) {
            ++calls;
            // Logged from inside the listener: if it were delivered back, the listener would call
            // itself without end.
            Engine::Debug::LogError("listener trouble");
        });
    Engine::Debug::Log("one");
    Application::RemoveLogMessageReceived(id);
    EXPECT_EQ(calls, 1);
}

TEST_F(FrameTest, ScreenSettingsStartFresh) {
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(Engine::Screen::sleepTimeout(), -1);
    // Starting a player again puts the timeout back, so a setting does not carry over from one
    // player to the next.
    StartPlayer();
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::SleepTimeout::SystemSetting);
    EXPECT_EQ(Engine::Screen::width(), 1280);
}

}  // namespace
