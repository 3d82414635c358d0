#include "app/StartUp.h"

#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/settings/AppConst.h"
#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/UpdatePaths.h"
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
    // The version manager's first duty: an install that a kill interrupted is completed or discarded
    // before anything reads the update folder. Reading the versions themselves belongs to the update,
    // which joins the start-up with its panel.
    PackInstaller::Recover(HotUpdatePaths::DataFolder());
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
