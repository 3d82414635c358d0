#pragma once

#include <string>

#include "engine/core/Behaviour.h"

// The entry component: brings the native services up in their order, hands over to the Lua host and
// forwards the frame calls to it.
class StartUp : public Engine::Behaviour {
public:
    enum class State { BeforeUpdate, Updating, LoadingScripts, Running };

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    // How far the start has come: Running once Main.Init and Main.Start ran and the quit guard is on.
    static State state();
    // Whether the hot update gave up (the game will not start in this run), on screen or in the log.
    static bool updateGaveUp();
    // The game's entry point that raised an error once it was called ("Main.Init" or "Main.Start"),
    // "" when none did; entryError() is the first line of its error.
    static const std::string& failedEntry();
    static const std::string& entryError();
    // Back to before the start (tests and a new player).
    static void ResetState();

private:
    static void OnDone();
    static void OnScriptsLoaded();
    // One line of the log for a step of the start ("start-up: " + what).
    static void Step(const std::string& what);
};
