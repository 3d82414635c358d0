/*
 * Keeps the engine's quit filter under one shared id, so the guard can be put in place, tested for
 * and taken out again.
 */
#include "app/AppQuitDefend.h"

#include <optional>

#include "engine/core/Application.h"
#include "luahost/LuaManager.h"

namespace {
std::optional<Engine::ListenerId>& Filter() {
    static std::optional<Engine::ListenerId> id;
    return id;
}
}  // namespace

void AppQuitDefend::Init() {
    auto& filter = Filter();
    // A repeated call replaces the earlier filter, so one request to quit asks the scripts once.
    if (filter) Engine::Application::RemoveQuitFilter(*filter);
    filter = Engine::Application::AddQuitFilter(&AppQuitDefend::DontQuit);
}

bool AppQuitDefend::DontQuit() {
    Hollin::LuaManager::instance()->CallFunction("AppQuitLogic.Defend");
    return false;
}

void AppQuitDefend::DoQuit() {
    auto& filter = Filter();
    // The filter goes first: while it is in place, DontQuit would cancel this quit too.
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
