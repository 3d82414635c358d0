#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Scene.h"

namespace Engine {

struct PlayerOptions {
    // The application package; empty: $HOLLIN_PACKAGE, else the current folder.
    std::string packagePath;
    // The persistent data folder; empty: $HOLLIN_DATA, else $XDG_DATA_HOME/Hollin (~/.local/share/Hollin).
    std::string dataPath;
    // Settings given on the command line: (name, text) pairs applied over settings.json, in order
    // (Settings::Override).
    std::vector<std::pair<std::string, std::string>> settings;
    int screenWidth = 1280;
    int screenHeight = 720;

    // Takes --package DIR and --data DIR out of args (the rest stays); a flag without its value throws
    // StartupError.
    static PlayerOptions FromArgs(std::vector<std::string>& args);
};

// How long main-thread work may go on once it should have ended (see Player::Watch).
struct WatchOptions {
    // After a quit signal, the time the frame has to end before the stall handler is asked to interrupt
    // it. A deadline (Player::SetDeadline) is itself the limit: its interruption comes when it passes.
    double interruptSeconds = 3;
    // After the interruption, the time the frame has to end before the process exits.
    double exitSeconds = 3;
    // Whether SIGINT and SIGTERM are taken: the first asks to quit, a second ends the process at once.
    // Off, they keep their usual effect.
    bool catchInterrupts = true;
};

// How the layer above stops code the engine cannot stop by itself (the scripts). Every member may be
// empty.
struct StallHandler {
    // Watchdog thread, again every so often while the stall lasts: ask the running code to stop soon.
    // `reason` is one line.
    std::function<void(const std::string& reason)> interrupt;
    // Main thread, when the stall is over: withdraw a request the code has not taken up.
    std::function<void()> withdraw;
    // Watchdog thread, before the exit: where the running code is, "" when unknown.
    std::function<std::string()> position;
    // Watchdog thread, right before the exit, with the line already written to standard error: the
    // program's last words (its own log file, a summary). The main thread is still stuck meanwhile.
    std::function<void(const std::string& line)> beforeExit;
};

// The frame driver and the owner of the world: its scene, the clock, input and the application
// state all start fresh with each player. One player exists at a time, on the main thread.
class Player {
public:
    // Sets up the folders (creating the data folder) and reads the package's settings.json;
    // throws StartupError with one line for the user when either fails.
    explicit Player(const PlayerOptions& options = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* current();
    Scene& scene() { return *m_scene; }

    // Runs exactly one frame with the given delta: fixed steps, Update, the jobs waiting in the
    // main-thread queue (MainThreadQueue::instance), routines, LateUpdate, end-of-frame destruction,
    // render.
    void Step(float deltaSeconds);
    // Runs frames in real time at the target frame rate until a quit goes through (or, when given,
    // for at most maxSeconds). The first interrupt signal asks to quit; a second one stops at once.
    // Answers the exit code given to Application::Quit.
    int Run(double maxSeconds = 0);
    // Runs up to `frames` frames as fast as possible, each with the delta of the target frame rate
    // (30 per second when none is set); stops early when a quit goes through. While watched, interrupt
    // signals count as in Run.
    int RunFrames(int frames);

    // Called at the end of every frame to draw it.
    void SetRenderer(std::function<void()> render) { m_render = std::move(render); }

    // Starts a watchdog thread over the main thread's work, from now until StopWatching (or the
    // player's end); Run starts one with the default options when none runs. When a quit signal is not
    // taken up by the frame loop within options.interruptSeconds (the frame, or the start before the
    // first frame, does not end), or a deadline passes, the handler's interrupt is asked to stop the
    // running code; when that does not end it within options.exitSeconds either, one line goes to
    // standard error, the handler has its last words and the process exits with status 1, without
    // destructors racing the stuck main thread. A second quit signal exits the same way at once
    // unless the main thread is between frames (Run then ends by itself). A quit signal that had to
    // interrupt the frame is taken up as a forced quit with exit code 1: the quit filters are not
    // asked.
    void Watch(const WatchOptions& options, StallHandler handler = {});
    void StopWatching();
    bool watching() const;
    // The work now starting on the main thread (a test case) must end before `at`: past it, it is
    // treated as stuck with `reason` as the interruption's reason. One deadline at a time; clearing
    // also withdraws an interruption not taken up.
    void SetDeadline(std::chrono::steady_clock::time_point at, std::string reason);
    void ClearDeadline();

private:
    struct Watchdog;
    // Takes up quit signals between frames: true when the loop should stop (a second signal).
    bool TakeInterrupts();
    void SetIdle(bool idle);

    std::unique_ptr<Scene> m_scene;
    std::function<void()> m_render;
    std::unique_ptr<Watchdog> m_watchdog;
};

// Runs a program's body; a StartupError becomes one line "<program>: <message>" on standard error and
// exit status 1.
int RunGuarded(const char* program, const std::function<int()>& body);

}  // namespace Engine
