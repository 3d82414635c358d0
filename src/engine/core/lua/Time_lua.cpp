/*
 * Exposes the frame clock as static properties that ask the engine at each read, so scripts see
 * the current value and not one captured at registration.
 */
#include "engine/core/Time.h"
#include "engine/core/lua/Register.h"

// The engine's frame clock, read-only for the scripts except the time scale.
void Register_Time(Engine::Lua::Binder& b) {
    using Engine::Time;
    // timeScale is the one entry with a setter; it hands the script's number to SetTimeScale as it
    // is.
    b.Library("UnityEngine", "Time")
        .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
        .StaticProperty("fixedDeltaTime", [] { return Time::fixedDeltaTime(); })
        .StaticProperty("time", [] { return Time::time(); })
        .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
        .StaticProperty("frameCount", [] { return Time::frameCount(); })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
        .StaticProperty(
            "timeScale", [] { return Time::timeScale(); }, [](float s) { Time::SetTimeScale(s); });
}
