#include "app/StartUp.h"

#include <exception>
#include <string>

#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/settings/AppConst.h"
#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "hotupdate/VersionMgr.h"
#include "luahost/LuaManager.h"
#include "resources/AssetBundleMgr.h"
#include "runtime/GameLogger.h"
#include "runtime/LogCat.h"

namespace {
StartUp::State g_state = StartUp::State::BeforeUpdate;
}  // namespace

StartUp::State StartUp::state() {
    return g_state;
}

void StartUp::ResetState() {
    g_state = State::BeforeUpdate;
}

void StartUp::Awake() {
    g_state = State::BeforeUpdate;
    Engine::Application::SetTargetFrameRate(Hollin::AppConst::GameFrameRate);
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    Engine::Application::SetRunInBackground(true);
    GameLogger::Init();
    LogCat::Init();
    // (Panel layers start here once they are part of the shell.)
    // The versions: an install that a kill interrupted is completed or discarded first, before anything
    // reads the update folder. Without its built-in version record the package is not one this shell
    // can run or update, so the start goes no further.
    try {
        VersionMgr::instance().Init();
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("the start-up stops: ") + e.what());
        return;
    }
    AssetBundleMgr::instance().PreloadAssetBundles();
    // (The timer service and screen capture follow here.)

    // Without the hot-update panel there is nothing to wait for: the update is done at once.
    g_state = State::Updating;
    OnDone();
}

void StartUp::OnDone() {
    // (The resource registry, audio, language, texts and sprites are initialised here, in that order.)
    g_state = State::LoadingScripts;
    Hollin::AppFacade::Instance().StartUp(&StartUp::OnScriptsLoaded);
}

void StartUp::OnScriptsLoaded() {
    Hollin::LuaManager* lua = Hollin::LuaManager::instance();
    lua->CallFunction("Main.Init");
    lua->CallFunction("Main.Start");
    AppQuitDefend::Init();
    g_state = State::Running;
}

void StartUp::Update() {
    Hollin::AppFacade::Instance().UpdateEx();
}

void StartUp::LateUpdate() {
    Hollin::AppFacade::Instance().LateUpdateEx();
}

void StartUp::FixedUpdate() {
    Hollin::AppFacade::Instance().FixedUpdateEx();
}
