#pragma once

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

    // Runs exactly one frame with the given delta: fixed steps, Update, routines, LateUpdate,
    // end-of-frame destruction, render.
    void Step(float deltaSeconds);
    // Runs frames in real time at the target frame rate until a quit goes through (or, when given,
    // for at most maxSeconds). The first interrupt signal asks to quit; a second one stops at once.
    // Answers the exit code given to Application::Quit.
    int Run(double maxSeconds = 0);
    // Runs up to `frames` frames as fast as possible, each with the delta of the target frame rate
    // (30 per second when none is set); stops early when a quit goes through.
    int RunFrames(int frames);

    // Called at the end of every frame to draw it.
    void SetRenderer(std::function<void()> render) { m_render = std::move(render); }

private:
    std::unique_ptr<Scene> m_scene;
    std::function<void()> m_render;
};

// Runs a program's body; a StartupError becomes one line "<program>: <message>" on standard error and
// exit status 1.
int RunGuarded(const char* program, const std::function<int()>& body);

}  // namespace Engine
