/*
 * Drives the frame loop of the single Player and runs a background thread that ends the process
 * when main-thread work hangs. Construction resolves the folders, configures the global state and
 * creates the scene; Run and RunFrames then call Step once per frame. Signals only raise a
 * counter, which the watchdog polls and TakeInterrupts reads between frames: the first becomes a
 * quit request, a second stops the program. Both threads share the Watchdog fields under its
 * mutex, and Watch has to come before SetDeadline, which does nothing without a watchdog.
 */
#include "engine/core/Player.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/Input.h"
#include "engine/core/MainThread.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Screen.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"

namespace Engine {

namespace fs = std::filesystem;

namespace {

Player*& CurrentSlot() {
    static Player* current = nullptr;
    return current;
}

// Counts since the last Watch, which resets it. Atomic because the signal handler, the watchdog
// and the main thread all touch it without a common lock.
std::atomic<int> g_interrupts{0};

// A signal handler may not lock, allocate or print, so it only counts; the reaction happens in
// Loop and TakeInterrupts.
extern "C" void OnInterrupt(int) {
    g_interrupts.fetch_add(1);
}

using Clock = std::chrono::steady_clock;

// Seconds as a person writes them: 3, 0.25.
std::string SecondsText(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
}

// The cast cuts off fractions of a clock tick; 0.25 becomes 250 ms.
Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// How often the watchdog looks, and how often it asks again while a stall lasts (a request may be
// swallowed by the scripts' own error handling, or lost to the runtime's bookkeeping).
constexpr auto kWatchTick = std::chrono::milliseconds(10);
constexpr auto kAskAgain = std::chrono::milliseconds(100);

// An unset variable and one set to nothing both give "", so callers fall through to their next
// choice in either case.
std::string FromEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string DefaultDataPath() {
    std::string xdg = FromEnv("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg + "/Hollin";
    std::string home = FromEnv("HOME");
    if (home.empty())
        throw StartupError("no data folder: set HOME, XDG_DATA_HOME, HOLLIN_DATA or use --data DIR");
    return home + "/.local/share/Hollin";
}

// Works on the text only, so symbolic links are not resolved: "a/../b/" in /w gives /w/b. The size
// check in the loop keeps the root "/" from becoming empty.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) throw StartupError("cannot resolve the folder " + path + ": " + ec.message());
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void PrepareDataFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw StartupError("cannot create the data folder " + path + ": " + ec.message());
    if (!fs::is_directory(path, ec)) throw StartupError("the data folder " + path + " is not a folder");
    // Creating files in a folder takes both write and search permission, hence the two flags.
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        throw StartupError("the data folder " + path + " is not writable");
    }
}

}  // namespace

// The watchdog's view of the main thread; every field under `m`. The main thread takes `m` only
// between pieces of work, so while it is stuck the watchdog has the fields to itself, and once the
// watchdog decided to exit (holding `m`) the main thread cannot reach its teardown.
struct Player::Watchdog {
    // Both options and handler are set before the thread starts and not changed afterwards, which
    // is why withdraw can be called without holding `m`.
    WatchOptions options;
    StallHandler handler;
    std::mutex m;
    std::condition_variable wake;
    bool stop = false;
    // Between frames in Run: the loop takes up a signal by itself.
    bool idle = false;
    int taken = 0;  // quit signals the frame loop has taken up
    int seen = 0;   // quit signals the watchdog has seen
    // When the watchdog noticed the first signal not yet taken up, so up to about a tick after it
    // arrived.
    Clock::time_point signalAt{};
    std::optional<Clock::time_point> deadline;
    std::string deadlineReason;
    bool asked = false;  // the handler was asked to interrupt since the last stall ended
    Clock::time_point askedAt{};
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    std::thread thread;

    void Loop();
    [[noreturn]] void Exit(const std::string& what);
};

// Holds `m` except while waiting, also during the handler's calls: a handler function that called
// SetDeadline or ClearDeadline from here would block on the same mutex.
void Player::Watchdog::Loop() {
    std::unique_lock lock(m);
    while (!stop) {
        // Waiting releases `m`, which is the main thread's chance to update the fields. An early
        // or spurious wake does no harm, since everything below is worked out anew.
        wake.wait_for(lock, kWatchTick);
        if (stop) break;
        const auto now = Clock::now();
        const int interrupts = g_interrupts.load();
        if (interrupts > seen) {
            // Only the first pending signal starts the clock; later ones must not push the limit
            // back.
            if (seen == taken) signalAt = now;
            seen = interrupts;
        }
        if (idle) continue;
        if (options.catchInterrupts && interrupts >= 2)
            Exit("a second quit signal came while the main thread was still busy");

        // Two limits may apply at once and the earlier one counts. A signal seen at 10 s with
        // interruptSeconds 3 gives 13 s; a deadline at 12 s then wins and supplies the reason.
        std::optional<Clock::time_point> askAt;
        std::string reason;
        if (interrupts > taken) {
            askAt = signalAt + Seconds(options.interruptSeconds);
            reason = "the player was asked to quit and the frame did not end within " +
                     SecondsText(options.interruptSeconds) + " s";
        }
        if (deadline && (!askAt || *deadline < *askAt)) {
            askAt = deadline;
            reason = deadlineReason;
        }
        if (!askAt || now < *askAt) continue;
        // Measured from the limit, not from the first request, so it also works with no interrupt
        // function. A limit at 12 s with exitSeconds 3 means requests from 12 s on and the exit at
        // 15 s.
        if (now >= *askAt + Seconds(options.exitSeconds)) {
            Exit(reason + ", and it did not stop within " + SecondsText(options.exitSeconds) +
                 " s of being interrupted");
        }
        if (handler.interrupt && (!asked || now - askedAt >= kAskAgain)) {
            handler.interrupt(reason);
            asked = true;
            askedAt = now;
        }
    }
}

// Called with `m` held and does not give it back. The line is flushed before beforeExit runs, so
// it is out whatever that function does.
void Player::Watchdog::Exit(const std::string& what) {
    const std::string where = handler.position ? handler.position() : std::string();
    std::string line = what + ": exiting now";
    if (!where.empty()) line += " (the scripts were at " + where + ")";
    std::fputs(("error: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
    if (handler.beforeExit) handler.beforeExit(line);
    // _exit does not flush the standard streams, so buffered output would be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    // The main thread still runs the stuck code: no destructor, no exit handler may run beside it.
    _exit(1);
}

// An earlier watchdog must stop first: that puts the previous signal handlers back, so the ones
// saved below are the program's own and not OnInterrupt.
void Player::Watch(const WatchOptions& options, StallHandler handler) {
    StopWatching();
    auto dog = std::make_unique<Watchdog>();
    dog->options = options;
    dog->handler = std::move(handler);
    // Has to match `taken` and `seen`, which start at 0, and has to precede the handlers so that
    // no signal caught from here on is wiped out.
    g_interrupts = 0;
    if (options.catchInterrupts) {
        dog->previousInt = std::signal(SIGINT, OnInterrupt);
        dog->previousTerm = std::signal(SIGTERM, OnInterrupt);
    }
    // The Watchdog stays at the same heap address when the unique_ptr moves, and StopWatching
    // joins the thread before freeing it.
    Watchdog* raw = dog.get();
    dog->thread = std::thread([raw] { raw->Loop(); });
    m_watchdog = std::move(dog);
}

void Player::StopWatching() {
    if (!m_watchdog) return;
    {
        std::lock_guard lock(m_watchdog->m);
        m_watchdog->stop = true;
    }
    m_watchdog->wake.notify_all();
    // Joined without holding `m`, because Loop needs the mutex to return from its wait and see
    // `stop`.
    m_watchdog->thread.join();
    if (m_watchdog->options.catchInterrupts) {
        std::signal(SIGINT, m_watchdog->previousInt);
        std::signal(SIGTERM, m_watchdog->previousTerm);
    }
    m_watchdog.reset();
}

bool Player::watching() const {
    return m_watchdog != nullptr;
}

void Player::SetDeadline(Clock::time_point at, std::string reason) {
    if (!m_watchdog) return;
    std::lock_guard lock(m_watchdog->m);
    m_watchdog->deadline = at;
    m_watchdog->deadlineReason = std::move(reason);
}

void Player::ClearDeadline() {
    if (!m_watchdog) return;
    bool withdraw = false;
    {
        std::lock_guard lock(m_watchdog->m);
        m_watchdog->deadline.reset();
        // With a quit signal still pending, the request stands for that signal too; it is left for
        // TakeInterrupts, which turns it into a forced quit.
        withdraw = m_watchdog->asked && g_interrupts.load() <= m_watchdog->taken;
        if (withdraw) m_watchdog->asked = false;
    }
    // Called after the lock is released, so the handler's code does not hold up the watchdog.
    if (withdraw && m_watchdog->handler.withdraw) m_watchdog->handler.withdraw();
}

bool Player::TakeInterrupts() {
    const int interrupts = g_interrupts.load();
    if (interrupts >= 2) return true;
    if (!m_watchdog) return false;
    bool fresh = false;
    bool withdraw = false;
    {
        std::lock_guard lock(m_watchdog->m);
        fresh = interrupts > m_watchdog->taken;
        m_watchdog->taken = interrupts;
        // While a deadline is set, the request may belong to it, so it is left to ClearDeadline
        // and the signal takes the ordinary Quit path.
        withdraw = fresh && m_watchdog->asked && !m_watchdog->deadline;
        if (withdraw) m_watchdog->asked = false;
    }
    if (withdraw) {
        // The scripts were too stuck to answer the request in time: it goes through without asking
        // them (their quit filters would only be stuck again).
        if (m_watchdog->handler.withdraw) m_watchdog->handler.withdraw();
        Application::ForceQuit(1);
        return true;
    }
    return fresh && Application::Quit();
}

// While idle is set, Loop checks neither the second signal nor the limits, so it must be cleared
// before the next frame starts.
void Player::SetIdle(bool idle) {
    if (!m_watchdog) return;
    std::lock_guard lock(m_watchdog->m);
    m_watchdog->idle = idle;
}

// A repeated flag overrides the earlier one, and the word after a flag is taken as its value
// whatever it looks like. `args` is replaced only at the end, so a throw leaves it as it was.
PlayerOptions PlayerOptions::FromArgs(std::vector<std::string>& args) {
    PlayerOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--package" || a == "--data") {
            if (i + 1 >= args.size()) throw StartupError(a + " needs a folder");
            (a == "--package" ? options.packagePath : options.dataPath) = args[++i];
        } else {
            rest.push_back(a);
        }
    }
    args = std::move(rest);
    return options;
}

Player::Player(const PlayerOptions& options) {
    if (CurrentSlot()) throw std::logic_error("only one player may exist at a time");
    MainThread::AdoptCurrent();

    std::string package = options.packagePath;
    if (package.empty()) package = FromEnv("HOLLIN_PACKAGE");
    if (package.empty()) package = ".";
    package = Absolute(package);
    std::string data = options.dataPath;
    if (data.empty()) data = FromEnv("HOLLIN_DATA");
    if (data.empty()) data = DefaultDataPath();
    data = Absolute(data);
    PrepareDataFolder(data);

    Application::Configure({package, data, package + "/streaming"});
    Settings::instance().Load(package + "/settings.json");
    for (const auto& [name, text] : options.settings)
        Settings::instance().Override(name, text);
    // Drops a store left open by an earlier player; the next access opens the one in the folder
    // just configured.
    PlayerPrefs::Close();
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    Screen::SetResolution(options.screenWidth, options.screenHeight);

    m_scene = std::make_unique<Scene>();
    Scene::SetActiveScene(m_scene.get());
    // Set last, so a constructor that throws leaves the slot empty and another player can be
    // tried.
    CurrentSlot() = this;
}

// The watchdog goes first so that it cannot end the process during a slow teardown. The
// preferences close after the scene is gone, since any access during its teardown would open the
// store again.
Player::~Player() {
    StopWatching();
    m_scene.reset();
    Scene::SetActiveScene(nullptr);
    PlayerPrefs::Close();
    CurrentSlot() = nullptr;
}

Player* Player::current() {
    return CurrentSlot();
}

void Player::Step(float deltaSeconds) {
    Input::BeginFrame();
    Time::BeginFrame(deltaSeconds);
    Scene& s = *m_scene;
    s.RunStarts();
    s.RunFixedUpdate();
    s.RunUpdate();
    // Work handed over from other threads and from the Update calls, before the routines that may be
    // waiting for it resume.
    MainThreadQueue::instance().Drain();
    s.RunRoutines();
    s.RunLateUpdate();
    s.EndOfFrame();
    if (m_render) {
        // A failed draw is logged rather than passed on, so Input::EndFrame still runs and the
        // loop continues.
        try {
            m_render();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    Input::EndFrame();
}

int Player::Run(double maxSeconds) {
    const bool ownWatch = !m_watchdog;
    if (ownWatch) Watch({});

    const auto start = Clock::now();
    auto last = start;
    bool first = true;
    while (!Application::quitRequested()) {
        if (TakeInterrupts()) break;
        int fps = Application::targetFrameRate();
        auto frameStart = Clock::now();
        double dt = std::chrono::duration<double>(frameStart - last).count();
        // No earlier frame exists to measure from and the real difference would be about zero, so
        // the nominal length is used: 1/60 s at 60 fps, 1/30 s with no rate set.
        if (first) dt = fps > 0 ? 1.0 / fps : 1.0 / 30;
        first = false;
        last = frameStart;
        Step(static_cast<float>(dt));
        // Checked after the step, so even a tiny limit lets a frame run first; zero or less means
        // no limit.
        if (maxSeconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= maxSeconds)
            break;
        if (fps > 0) {
            SetIdle(true);
            // Counted from the frame's start, so the work is part of the period: at 50 fps a 5 ms
            // frame sleeps about 15 ms. A frame that overran does not sleep, and the lost time is
            // not caught up.
            std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / fps));
            SetIdle(false);
        }
    }

    if (ownWatch) StopWatching();
    return Application::exitCode();
}

// The delta does not depend on real time: 10 frames at 50 fps advance by 0.2 s however long they
// take. Zero or negative `frames` runs none.
int Player::RunFrames(int frames) {
    int fps = Application::targetFrameRate();
    float dt = 1.0f / static_cast<float>(fps > 0 ? fps : 30);
    for (int i = 0; i < frames && !Application::quitRequested(); ++i) {
        if (m_watchdog && m_watchdog->options.catchInterrupts && TakeInterrupts()) break;
        Step(dt);
    }
    return Application::exitCode();
}

// Only StartupError is turned into a message; other exceptions pass through to the caller.
int RunGuarded(const char* program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const StartupError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

}  // namespace Engine
