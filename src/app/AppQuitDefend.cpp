/*
 * Routes the engine's quit requests to a Lua function and cancels them while that function exists.
 * The id of the registered filter is the one piece of state: Init, DoQuit and ResetForTests remove
 * by it.
 */
#include "app/AppQuitDefend.h"

#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Services.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

namespace {
std::optional<Engine::ListenerId>& Filter() {
    static std::optional<Engine::ListenerId> id;
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&id, "AppQuitDefend", &AppQuitDefend::ResetForTests);
    return id;
}
}  // namespace

void AppQuitDefend::Init() {
    auto& filter = Filter();
    // Calling Init again replaces the filter, so one quit request does not reach the Lua function
    // twice.
    if (filter) Engine::Application::RemoveQuitFilter(*filter);
    filter = Engine::Application::AddQuitFilter(&AppQuitDefend::DontQuit);
}

bool AppQuitDefend::DontQuit() {
    Hollin::LuaManager* lua = Hollin::LuaManager::instance();
    // A game without the function could never be quit: nothing would ever call DoQuit.
    if (!lua->GetFunction(kDefendFunction, false)) {
        GameLogger::LogWarning(std::string("Lua function ") + kDefendFunction +
                               " not exists: the quit is not guarded");
        return true;
    }
    lua->CallFunction(kDefendFunction);
    return false;
}

void AppQuitDefend::DoQuit() {
    auto& filter = Filter();
    // The filter must go before Quit, or DontQuit would be asked again and cancel this quit too.
    if (filter) Engine::Application::RemoveQuitFilter(*filter);
    filter.reset();
    Engine::Application::Quit();
}

bool AppQuitDefend::installed() {
    return Filter().has_value();
}

void AppQuitDefend::ResetForTests() {
    auto& filter = Filter();
    if (filter) Engine::Application::RemoveQuitFilter(*filter);
    filter.reset();
}
