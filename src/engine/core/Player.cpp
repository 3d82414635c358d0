/*
 * Builds the engine's world from options and environment, then drives it frame by frame. The
 * constructor resolves the folders first, because configuration, settings and the scene depend on
 * them. Run and RunFrames differ only in pacing and in where the delta comes from: both advance
 * through Step and stop once Application reports a quit. Signal handlers touch nothing but an
 * atomic counter, which Run polls between frames.
 */
#include "engine/core/Player.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/Input.h"
#include "engine/core/MainThread.h"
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

std::atomic<int> g_interrupts{0};

extern "C" void OnInterrupt(int) {
    g_interrupts.fetch_add(1);
}

// Unset reads as empty, so the fallback chains treat an unset and an empty variable alike.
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

// Works on the text without following symlinks: "/a/b/../c/" becomes "/a/c". Trailing slashes go
// so that "/streaming" can be appended cleanly, but a lone "/" stays.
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

// A repeated flag overwrites the earlier value, and whatever follows a flag is taken as its
// folder, even if it starts with dashes.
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
    // Overrides follow Load so that they win over the file.
    for (const auto& [name, text] : options.settings)
        Settings::instance().Override(name, text);
    PlayerPrefs::Close();
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    Screen::SetResolution(options.screenWidth, options.screenHeight);

    m_scene = std::make_unique<Scene>();
    Scene::SetActiveScene(m_scene.get());
    // Set last, so a constructor that throws leaves the slot free for another attempt.
    CurrentSlot() = this;
}

Player::~Player() {
    // The scene goes first, while it is still the active one and current() still answers; closing
    // the preferences afterwards also covers a store opened during teardown.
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
    s.RunRoutines();
    s.RunLateUpdate();
    s.EndOfFrame();
    if (m_render) {
        try {
            m_render();
        } catch (...) {
            // A failing renderer costs only its own drawing: the error is logged and the input
            // frame still gets closed.
            Debug::LogException(std::current_exception());
        }
    }
    Input::EndFrame();
}

int Player::Run(double maxSeconds) {
    using Clock = std::chrono::steady_clock;
    g_interrupts = 0;
    auto previousInt = std::signal(SIGINT, OnInterrupt);
    auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    int handledInterrupts = 0;

    const auto start = Clock::now();
    auto last = start;
    bool first = true;
    while (!Application::quitRequested()) {
        int interrupts = g_interrupts.load();
        // Two signals arriving within one frame end the loop here without asking Quit.
        if (interrupts >= 2) break;
        if (interrupts > handledInterrupts) {
            handledInterrupts = interrupts;
            // When Quit answers false the loop carries on, and handledInterrupts keeps the same
            // signal from asking again.
            if (Application::Quit()) break;
        }
        int fps = Application::targetFrameRate();
        auto frameStart = Clock::now();
        double dt = std::chrono::duration<double>(frameStart - last).count();
        // No frame has elapsed yet, so the measured delta would be almost zero; the nominal one is
        // used, 1/30 s without a target rate.
        if (first) dt = fps > 0 ? 1.0 / fps : 1.0 / 30;
        first = false;
        last = frameStart;
        Step(static_cast<float>(dt));
        // Tested after Step, so even a tiny limit runs one frame; zero or less means no limit.
        if (maxSeconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= maxSeconds)
            break;
        // Measured from the frame's start, so work counts towards the budget: at 50 fps a frame
        // that took 5 ms sleeps about 15 ms, and one over 20 ms does not sleep.
        if (fps > 0) std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / fps));
    }

    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    return Application::exitCode();
}

// The delta is fixed and independent of the clock, e.g. 0.02 s at 50 fps; a count of zero or less
// runs nothing.
int Player::RunFrames(int frames) {
    int fps = Application::targetFrameRate();
    float dt = 1.0f / static_cast<float>(fps > 0 ? fps : 30);
    for (int i = 0; i < frames && !Application::quitRequested(); ++i)
        Step(dt);
    return Application::exitCode();
}

// Exceptions other than StartupError pass through to the caller.
int RunGuarded(const char* program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const StartupError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

}  // namespace Engine
