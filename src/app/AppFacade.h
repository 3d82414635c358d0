#pragma once

#include <functional>
#include <string>

namespace Engine {
class Player;
}

namespace Hollin {

// The base of the application's facade: the one object the components reach the shell's services through.
class Facade {
public:
    virtual ~Facade() = default;
};

// Hands the start over to the Lua host and forwards the frame calls to it.
class AppFacade : public Facade {
public:
    static AppFacade& Instance();

    // Opens the script bundles, builds the Lua state and loads the file list's scripts ten per step;
    // okCb runs once when all are loaded (after the looper has the state).
    void StartUp(std::function<void()> okCb);
    void UpdateEx();
    void LateUpdateEx();
    void FixedUpdateEx();
    // Stops the frame calls reaching Lua, then closes the Lua state.
    void Close();

    // Watches the player's main thread for work that does not end (Engine::Player::Watch) and fills
    // its stall handler with the Lua interrupter: a frame that does not end after a quit signal (or
    // past a deadline) has its scripts interrupted, and when even that does not end it the exit line
    // is also appended to this run's log file and handed to lastWords. The grace periods are the
    // package settings "FrameInterruptSeconds" and "FrameExitSeconds" (3 each); a value that is not
    // a number of seconds above 0 throws StartupError.
    static void WatchFrames(Engine::Player& player, bool catchInterrupts,
                            std::function<void(const std::string&)> lastWords = {});

private:
    AppFacade() = default;
};

}  // namespace Hollin
