#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "hotupdate/HotUpdater.h"
#include "ui/BasePanel.h"

namespace Engine {
class Button;
class HttpClient;
class GameObject;
class Slider;
class Text;
class Transform;
}  // namespace Engine

class PrefabBinder;

// The first screen: the versions, a progress bar with its percentage, a status line, and the two
// dialogs (a newer application; an error with "retry"). It drives the HotUpdater once per frame and
// hands over to the start-up when the update is over. Panel 1 on the top layer.
//
// What it shows also goes to the game log, so a run without a screen reads the same story. Where no
// one can press its buttons (a headless run), SetAutoAnswer makes it press them itself: "retry" after
// a pause, a few times, and "next" on an optional application update.
class HotUpdatePanel : public BasePanel {
public:
    static constexpr std::int32_t kPanelId = 1;
    static constexpr const char* kLayout = "BaseRes/HotUpdatePanel.prefab";
    static constexpr int kAutoAttempts = 3;
    static constexpr float kAutoSeconds = 2.0f;

    Engine::Ref<Engine::Text> m_versionText;
    Engine::Ref<Engine::Slider> m_progressSlider;
    Engine::Ref<Engine::Text> m_progressText;
    Engine::Ref<Engine::Text> m_tipsText;
    Engine::Ref<Engine::GameObject> m_appUpdateDlg;
    Engine::Ref<Engine::Button> m_nextBtn;
    Engine::Ref<Engine::Button> m_fullAppUpdateBtn;
    Engine::Ref<Engine::GameObject> m_errorTipsDlg;
    Engine::Ref<Engine::Text> m_errorText;
    Engine::Ref<Engine::Button> m_retryBtn;
    std::unique_ptr<HotUpdater> m_hotUpdater;

    // Shows the panel; cb runs once, on the main thread, when the game may start.
    static void Show(std::function<void()> cb);

    void OnShow(Engine::Transform* parent) override;
    void Update() override;
    void OnDestroy() override;

    void ShowForceAppUpdateDlg();
    void ShowUnForceAppUpdateDlg();
    void ShowErrorTips(UpdateErrorKind error);
    void UpdateTipsText(const std::string& tipsStr);
    void NothingUpdate();
    void UpdateProgress(float value);
    void OnAllDownloadDone();

    void OnNextBtnClick();
    void OnFullAppUpdateBtnClick();
    void OnRetryBtnClick();

    // Hides the panel, then runs the callback given to Show.
    void Finish();

    // Whether panels shown from now on answer their own dialogs (off by default).
    static void SetAutoAnswer(bool on);
    // Whether the automatic retries ran out, or a newer application is required: the game will not
    // start in this run.
    static bool gaveUp();
    // Where the updaters of panels shown from now on send their requests; null (the default) is the
    // network. A client that forwards to the network can watch what the panel shows while it waits.
    static void SetHttpClient(std::shared_ptr<Engine::HttpClient> client);
    static void ResetForTests();

private:
    void SetUi(PrefabBinder* binder);
    void StartUpdate();
    // Presses the button after the pause (or runs its handler when the layout lacks it).
    void AutoPress(Engine::Button* button, void (HotUpdatePanel::*handler)());

    bool m_autoAnswer = false;
    int m_attempts = 0;
    float m_autoIn = -1;  // seconds until the pending automatic press; below 0: none
    Engine::Ref<Engine::Button> m_autoButton;
    void (HotUpdatePanel::*m_autoHandler)() = nullptr;
    int m_lastTenth = -1;
    int m_lastPack = -1;
};
