#pragma once

#include <functional>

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

private:
    AppFacade() = default;
};

}  // namespace Hollin
