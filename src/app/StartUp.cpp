#include "app/StartUp.h"

#include <fmt/format.h>

#include <exception>
#include <string>

#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/DevTestScene.h"
#include "app/StartUpUpdate.h"
#include "app/settings/AppConst.h"
#include "audio/AudioMgr.h"
#include "config/I18N.h"
#include "config/LanguageMgr.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "hotupdate/VersionMgr.h"
#include "hotupdate/panel/HotUpdatePanel.h"
#include "luahost/LuaManager.h"
#include "resources/AssetBundleMgr.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/GameLogger.h"
#include "runtime/LogCat.h"
#include "runtime/TimerThread.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/ScreenCapture.h"

namespace {
StartUp::State g_state = StartUp::State::BeforeUpdate;
std::string g_failedEntry;
std::string g_entryError;

// Calls one of the game's entry points; an error it raises is noted before it goes on its way.
void CallEntry(Hollin::LuaManager* lua, const char* name) {
    try {
        lua->CallFunction(name);
    } catch (const std::exception& e) {
        g_failedEntry = name;
        const std::string text = e.what();
        g_entryError = text.substr(0, text.find('\n'));
        throw;
    }
}

DevTestScene* FindDevTestScene() {
    Engine::Scene* scene = Engine::Scene::active();
    if (!scene) return nullptr;
    for (Engine::GameObject* root : scene->GetRootGameObjects()) {
        if (DevTestScene* found = root->GetComponentInChildren<DevTestScene>(true)) return found;
    }
    return nullptr;
}
}  // namespace

// Each step of the start writes one line, so the order can be read from the log.
void StartUp::Step(const std::string& what) {
    GameLogger::Log("start-up: " + what);
}

StartUp::State StartUp::state() {
    return g_state;
}

// Enlisted by its first use, which every start does first.
void StartUp::ResetState() {
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&g_state, "StartUp", &StartUp::ResetState);
    g_state = State::BeforeUpdate;
    g_failedEntry.clear();
    g_entryError.clear();
}

const std::string& StartUp::failedEntry() {
    return g_failedEntry;
}

const std::string& StartUp::entryError() {
    return g_entryError;
}

bool StartUp::updateGaveUp() {
    return StartUpUpdate::gaveUp() || HotUpdatePanel::gaveUp();
}

void StartUp::Awake() {
    ResetState();
    Engine::Application::SetTargetFrameRate(Hollin::AppConst::GameFrameRate);
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    Engine::Application::SetRunInBackground(true);
    GameLogger::Init();
    Step(fmt::format("frame rate {0}, the screen kept awake, running in background",
                     Hollin::AppConst::GameFrameRate));
    LogCat::Init();
    Step("logger and console");
    PanelMgr::instance().Init();
    Step("panel layers");
    // The versions: an install that a kill interrupted is completed or discarded first, before anything
    // reads the update folder. Without its built-in version record the package is not one this shell
    // can run or update, so the start goes no further.
    try {
        VersionMgr::instance().Init();
        Step(fmt::format("versions (application {0}, resources {1})", VersionMgr::instance().appVersion(),
                         VersionMgr::instance().resVersion()));
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("the start-up stops: ") + e.what());
        return;
    }
    AssetBundleMgr::instance().PreloadAssetBundles();
    Step("configuration bundle");
    TimerThread::instance().Init();
    Step("timer service");
    ScreenCapture::Init();
    Step("screen capture");

    g_state = State::Updating;
    // The hot update runs where the package asks for it (setting "HotUpdate"); the start goes on
    // when it is over. Without it the update is done at once.
    if (Engine::Settings::instance().GetBool("HotUpdate", false)) {
        // On screen where the scene has its top layer and the package its layout; otherwise told in the
        // log alone. Both drive the same updater and log the same lines. The panel presses its own
        // "retry" and "next" unless the setting "HotUpdateAutoAnswer" is off (a player at the screen
        // presses them); the log-only update always answers by itself.
        const bool autoAnswer = Engine::Settings::instance().GetBool("HotUpdateAutoAnswer", true);
        if (GlobalObjs::s_topPanel != nullptr &&
            AssetBundleMgr::instance().LoadAsset(HotUpdatePanel::kLayout)) {
            HotUpdatePanel::SetAutoAnswer(autoAnswer);
            Step("hot update, on its panel");
            HotUpdatePanel::Show(&StartUp::OnDone);
        } else {
            Step("hot update, in the log");
            Engine::GameObject::Create("HotUpdate")->AddComponent<StartUpUpdate>()->onDone = &StartUp::OnDone;
        }
        return;
    }
    Step("no hot update");
    OnDone();
}

void StartUp::OnDone() {
    // What the update may have replaced is read now: the resource registry, the audio table, the
    // language and the texts, then the sprite table.
    ResourceManager::instance().Init();
    AudioMgr::instance().Init();
    LanguageMgr::instance().Init();
    I18N::instance().Init();
    SpriteManager::instance().m_cfg.Init();
    Step("resource registry, audio, language, localisation, sprite table");
    g_state = State::LoadingScripts;
    Hollin::AppFacade::Instance().StartUp(&StartUp::OnScriptsLoaded);
}

void StartUp::OnScriptsLoaded() {
    Hollin::LuaManager* lua = Hollin::LuaManager::instance();
    Step("Main.Init");
    CallEntry(lua, "Main.Init");
    Step("Main.Start");
    CallEntry(lua, "Main.Start");
    AppQuitDefend::Init();
    Step("quit guard");
    g_state = State::Running;
    // The developer test scene (setting "DevTestScene", or hollin --dev-test-scene).
    // The scene's own (an inactive object the first scene holds, with its fields) is woken; without
    // one it is made with its defaults.
    if (Engine::Settings::instance().GetBool("DevTestScene", false)) {
        if (DevTestScene* own = FindDevTestScene()) {
            own->gameObject()->SetActive(true);
        } else {
            Engine::GameObject::Create("DevTestScene")->AddComponent<DevTestScene>();
        }
    }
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
