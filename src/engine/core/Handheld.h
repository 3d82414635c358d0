#pragma once

#include <functional>

namespace Engine {

// The phone in the player's hand: its vibration motor. A desktop has none, so by default a vibration
// is one line in the log; a back-end that can shake something installs its own motor.
class Handheld {
public:
    // One short vibration.
    static void Vibrate();
    // Null goes back to the headless default.
    static void SetVibrator(std::function<void()> motor);
};

}  // namespace Engine
