/*
 * Runs the installed vibration motor, or logs a line when there is none; a mutex guards the shared
 * motor.
 */
#include "engine/core/Handheld.h"

#include <mutex>
#include <utility>

#include "engine/core/Debug.h"

namespace Engine {

namespace {
std::mutex g_mutex;
std::function<void()>& Motor() {
    static std::function<void()> motor;
    return motor;
}
}  // namespace

void Handheld::Vibrate() {
    std::function<void()> motor;
    {
        std::lock_guard lock(g_mutex);
        // Copied under the lock and called after it is released, so a motor may itself call
        // SetVibrator without deadlocking.
        motor = Motor();
    }
    if (motor) {
        motor();
        return;
    }
    Debug::Log("Handheld.Vibrate: no vibration motor here, the vibration is only logged");
}

void Handheld::SetVibrator(std::function<void()> motor) {
    std::lock_guard lock(g_mutex);
    Motor() = std::move(motor);
}

}  // namespace Engine
