#include "hotupdate/panel/HotUpdatePanel.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/http/Http.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "hotupdate/VersionMgr.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/GameLogger.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/PrefabBinder.h"

namespace {
bool g_autoAnswer = false;
bool g_gaveUp = false;
std::shared_ptr<Engine::HttpClient>& HttpClientSlot() {
    static std::shared_ptr<Engine::HttpClient> client;
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&client, "HotUpdatePanel", &HotUpdatePanel::ResetForTests);
    return client;
}
}  // namespace

void HotUpdatePanel::SetHttpClient(std::shared_ptr<Engine::HttpClient> client) {
    HttpClientSlot() = std::move(client);
}

void HotUpdatePanel::SetAutoAnswer(bool on) {
    HttpClientSlot();  // enlists the panel's reset
    g_autoAnswer = on;
}

bool HotUpdatePanel::gaveUp() {
    return g_gaveUp;
}

void HotUpdatePanel::ResetForTests() {
    g_autoAnswer = false;
    g_gaveUp = false;
    HttpClientSlot().reset();
}

void HotUpdatePanel::Show(std::function<void()> cb) {
    PanelMgr::instance().m_cb = std::move(cb);
    PanelMgr::instance().ShowPanel<HotUpdatePanel>(kPanelId, GlobalObjs::s_topPanel.get());
}

void HotUpdatePanel::OnShow(Engine::Transform* parent) {
    BasePanel::OnShow(parent);
    m_autoAnswer = g_autoAnswer;
    g_gaveUp = false;
    // Without its layout the panel shows nothing, but the update still runs (and is logged), so the
    // game is not held up by a broken screen.
    if (Engine::GameObject* layout = ResourceManager::instance().Instantiate<Engine::GameObject>(kLayout)) {
        layout->transform()->SetParent(parent, false);
        SetUi(layout->GetComponent<PrefabBinder>());
    } else {
        GameLogger::LogError(std::string("HotUpdatePanel: the layout ") + kLayout + " cannot be made");
    }
    StartUpdate();
}

void HotUpdatePanel::SetUi(PrefabBinder* binder) {
    if (!binder) {
        GameLogger::LogError(std::string("HotUpdatePanel: the layout ") + kLayout + " has no PrefabBinder");
        return;
    }
    m_versionText = binder->GetObj<Engine::Text>("versionText");
    m_progressSlider = binder->GetObj<Engine::Slider>("progressSlider");
    m_progressText = binder->GetObj<Engine::Text>("progressText");
    m_tipsText = binder->GetObj<Engine::Text>("tipsText");
    m_appUpdateDlg = binder->GetObj<Engine::GameObject>("appUpdateDlg");
    m_nextBtn = binder->GetObj<Engine::Button>("nextBtn");
    m_fullAppUpdateBtn = binder->GetObj<Engine::Button>("updateBtn");
    m_errorTipsDlg = binder->GetObj<Engine::GameObject>("errorTipsDlg");
    m_errorText = binder->GetObj<Engine::Text>("errorText");
    m_retryBtn = binder->GetObj<Engine::Button>("retryBtn");
    // The binder logs a control of the wrong kind; a name the layout lacks is worth a line too, since
    // the panel goes on without that control (what it would show is in the log anyway).
    const std::pair<const char*, bool> found[] = {
        {"versionText", m_versionText != nullptr},    {"progressSlider", m_progressSlider != nullptr},
        {"progressText", m_progressText != nullptr},  {"tipsText", m_tipsText != nullptr},
        {"appUpdateDlg", m_appUpdateDlg != nullptr},  {"nextBtn", m_nextBtn != nullptr},
        {"updateBtn", m_fullAppUpdateBtn != nullptr}, {"errorTipsDlg", m_errorTipsDlg != nullptr},
        {"errorText", m_errorText != nullptr},        {"retryBtn", m_retryBtn != nullptr}};
    for (const auto& [name, there] : found) {
        if (!there)
            GameLogger::LogError(std::string("HotUpdatePanel: the layout ") + kLayout + " has no usable " +
                                 name);
    }
    // The panel lives as long as its layout (a child of its object): the listeners may hold it.
    if (m_nextBtn) m_nextBtn->onClick().Add([this] { OnNextBtnClick(); });
    if (m_fullAppUpdateBtn) m_fullAppUpdateBtn->onClick().Add([this] { OnFullAppUpdateBtnClick(); });
    if (m_retryBtn) m_retryBtn->onClick().Add([this] { OnRetryBtnClick(); });
}

namespace {
void SetLabel(const Engine::Ref<Engine::Text>& label, const std::string& text) {
    if (label) label->SetText(text);
}
void SetActive(const Engine::Ref<Engine::GameObject>& go, bool active) {
    if (go) go->SetActive(active);
}
}  // namespace

void HotUpdatePanel::StartUpdate() {
    const VersionMgr& versions = VersionMgr::instance();
    SetLabel(m_versionText, fmt::format("app: {0} res: {1}", versions.appVersion(), versions.resVersion()));
    if (m_progressSlider) m_progressSlider->SetValue(0);
    SetLabel(m_progressText, "0%");
    SetLabel(m_tipsText, "正在请求更新，请稍等...");

    m_hotUpdater = std::make_unique<HotUpdater>(HttpClientSlot());
    HotUpdater& u = *m_hotUpdater;
    u.actionForceFullAppUpdate = [this] { ShowForceAppUpdateDlg(); };
    u.actionWeakFullAppUpdate = [this] { ShowUnForceAppUpdateDlg(); };
    u.actionShowErrorTips = [this](UpdateErrorKind kind) { ShowErrorTips(kind); };
    u.actionUpdateTipsText = [this](const std::string& tips) { UpdateTipsText(tips); };
    u.actionNothongUpdate = [this] { NothingUpdate(); };
    u.actionUpdateProgress = [this](float value) { UpdateProgress(value); };
    u.actionAllDownloadDone = [this] { OnAllDownloadDone(); };
    GameLogger::Log(fmt::format("hot update: app {} res {}, asking {}", versions.appVersion(),
                                versions.resVersion(), u.baseUrl()));
    u.Init();
    m_attempts = 1;
    u.Start();
}

void HotUpdatePanel::Update() {
    if (m_autoIn >= 0) {
        m_autoIn -= Engine::Time::unscaledDeltaTime();
        if (m_autoIn < 0) {
            // Pressed the way a player would press it, so the button's own handler runs (and may
            // ask for the next automatic press).
            Engine::Ref<Engine::Button> button = m_autoButton;
            void (HotUpdatePanel::*handler)() = m_autoHandler;
            m_autoButton = nullptr;
            m_autoHandler = nullptr;
            if (button) {
                button->Press();
            } else if (handler) {
                (this->*handler)();  // a layout without the button
            }
        }
    }
    if (m_hotUpdater) m_hotUpdater->Update();
}

void HotUpdatePanel::OnDestroy() {
    if (m_hotUpdater && m_hotUpdater->downloading()) m_hotUpdater->Dispose();
}

void HotUpdatePanel::AutoPress(Engine::Button* button, void (HotUpdatePanel::*handler)()) {
    m_autoButton = button;
    m_autoHandler = handler;
    m_autoIn = kAutoSeconds;
}

void HotUpdatePanel::ShowForceAppUpdateDlg() {
    SetActive(m_appUpdateDlg, true);
    if (m_nextBtn) m_nextBtn->gameObject()->SetActive(false);
    GameLogger::LogError("hot update: a new application is required: " +
                         m_hotUpdater->m_fullAppUpdateUrl.value_or(""));
    if (m_autoAnswer) g_gaveUp = true;
}

void HotUpdatePanel::ShowUnForceAppUpdateDlg() {
    SetActive(m_appUpdateDlg, true);
    if (m_nextBtn) m_nextBtn->gameObject()->SetActive(true);
    GameLogger::Log("hot update: a new application is available: " +
                    m_hotUpdater->m_fullAppUpdateUrl.value_or(""));
    if (m_autoAnswer) {
        GameLogger::Log("hot update: going on with this one");
        AutoPress(m_nextBtn.get(), &HotUpdatePanel::OnNextBtnClick);
    }
}

void HotUpdatePanel::ShowErrorTips(UpdateErrorKind error) {
    SetActive(m_errorTipsDlg, true);
    switch (error) {
        case UpdateErrorKind::ConnectionError:
            SetLabel(m_errorText, "连接更新服务器失败，请重试！");
            break;
        case UpdateErrorKind::DataProcessingError:
            SetLabel(m_errorText, "下载异常，请检查网络并重试！");
            break;
        default:
            SetLabel(m_errorText, "请求更新服务器失败，请重试！");
            break;
    }
    std::string line = std::string("hot update failed: ") + UpdateErrorKindName(error);
    if (!m_hotUpdater->settingsError().empty()) line += ": " + m_hotUpdater->settingsError();
    if (!m_autoAnswer) {
        GameLogger::LogWarning(line);
    } else if (m_attempts >= kAutoAttempts) {
        g_gaveUp = true;
        GameLogger::LogError(
            fmt::format("{}; giving up after {} attempts, the game does not start", line, m_attempts));
    } else {
        GameLogger::LogWarning(fmt::format("{}; retrying in {:.0f} s", line, kAutoSeconds));
        AutoPress(m_retryBtn.get(), &HotUpdatePanel::OnRetryBtnClick);
    }
}

void HotUpdatePanel::UpdateTipsText(const std::string& tipsStr) {
    SetLabel(m_tipsText, tipsStr);
    GameLogger::Log("hot update: " + tipsStr);
}

void HotUpdatePanel::NothingUpdate() {
    GameLogger::Log("hot update: nothing to update, resVersion: " + VersionMgr::instance().resVersion());
    Finish();
}

void HotUpdatePanel::UpdateProgress(float value) {
    if (m_progressSlider) m_progressSlider->SetValue(std::max(value, 0.05f));
    SetLabel(m_progressText, fmt::format("{:.2f}%", value * 100));
    // One line per tenth of each pack's phase, as a log should show progress.
    const int tenth = static_cast<int>(value * 10);
    if (tenth == m_lastTenth && m_hotUpdater->m_curPackIndex == m_lastPack) return;
    m_lastTenth = tenth;
    m_lastPack = m_hotUpdater->m_curPackIndex;
    GameLogger::Log(fmt::format("hot update: {} {:.2f}%", m_hotUpdater->CurrentPackLabel(), value * 100));
}

void HotUpdatePanel::OnAllDownloadDone() {
    GameLogger::Log(fmt::format("hot update: {} pack(s) installed, resVersion: {}",
                                m_hotUpdater->m_packList.size(), VersionMgr::instance().resVersion()));
    Finish();
}

void HotUpdatePanel::OnNextBtnClick() {
    SetActive(m_appUpdateDlg, false);
    m_hotUpdater->DoNextTime();
}

void HotUpdatePanel::OnFullAppUpdateBtnClick() {
    if (m_hotUpdater->m_fullAppUpdateUrl) Engine::Application::OpenURL(*m_hotUpdater->m_fullAppUpdateUrl);
}

void HotUpdatePanel::OnRetryBtnClick() {
    SetActive(m_errorTipsDlg, false);
    m_autoIn = -1;
    m_autoButton = nullptr;
    m_autoHandler = nullptr;
    // A player's retry after the automatic ones ran out starts a fresh round of them.
    m_attempts = m_attempts >= kAutoAttempts ? 1 : m_attempts + 1;
    g_gaveUp = false;
    m_lastTenth = m_lastPack = -1;
    if (m_autoAnswer && m_attempts > 1)
        GameLogger::Log(fmt::format("hot update: retrying ({} of {})", m_attempts, kAutoAttempts));
    m_hotUpdater->Start();
}

void HotUpdatePanel::Finish() {
    PanelMgr::instance().HidePanel(kPanelId);
    std::function<void()> cb = std::move(PanelMgr::instance().m_cb);
    PanelMgr::instance().m_cb = nullptr;
    if (cb) cb();
}
