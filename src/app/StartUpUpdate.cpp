/*
 * Runs the hot update with the log as its only display. Start ties the updater's reports to log
 * lines, Finish, Failed or GiveUp and makes the first attempt; Update then drives it frame by
 * frame. Failed sets m_retryIn, which Update counts down before it starts the updater again.
 * g_gaveUp belongs to the process, so StartUp can ask for it without holding the component.
 */
#include "app/StartUpUpdate.h"

#include <fmt/format.h>

#include "engine/core/Services.h"
#include "engine/core/Time.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace {
bool g_gaveUp = false;
}  // namespace

bool StartUpUpdate::gaveUp() {
    return g_gaveUp;
}

void StartUpUpdate::ResetForTests() {
    g_gaveUp = false;
}

void StartUpUpdate::Start() {
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&g_gaveUp, "StartUpUpdate", &StartUpUpdate::ResetForTests);
    g_gaveUp = false;
    m_updater.actionForceFullAppUpdate = [this] {
        GiveUp("hot update: a new application is required: " + m_updater.m_fullAppUpdateUrl.value_or(""));
    };
    m_updater.actionWeakFullAppUpdate = [this] {
        GameLogger::Log("hot update: a new application is available: " +
                        m_updater.m_fullAppUpdateUrl.value_or("") + "; going on with this one");
        m_updater.DoNextTime();
    };
    m_updater.actionNothongUpdate = [this] {
        Finish("hot update: nothing to update, resVersion: " + VersionMgr::instance().resVersion());
    };
    m_updater.actionAllDownloadDone = [this] {
        Finish(fmt::format("hot update: {} pack(s) installed, resVersion: {}", m_updater.m_packList.size(),
                           VersionMgr::instance().resVersion()));
    };
    m_updater.actionShowErrorTips = [this](UpdateErrorKind kind) {
        std::string line = std::string("hot update failed: ") + UpdateErrorKindName(kind);
        if (!m_updater.settingsError().empty()) line += ": " + m_updater.settingsError();
        Failed(line);
    };
    m_updater.actionUpdateTipsText = [](const std::string& text) { GameLogger::Log("hot update: " + text); };
    m_updater.actionUpdateProgress = [this](float value) {
        // One line per tenth of each pack's phase, as a log should show progress.
        const int tenth = static_cast<int>(value * 10);
        // A value of 0.57 gives tenth 5 and is logged as 57.00%; 0.59 of the same pack is then
        // skipped. The pack index is compared too, so a new pack at the same tenth still gets its
        // line.
        if (tenth == m_lastTenth && m_updater.m_curPackIndex == m_lastPack) return;
        m_lastTenth = tenth;
        m_lastPack = m_updater.m_curPackIndex;
        GameLogger::Log(fmt::format("hot update: {} {:.2f}%", m_updater.CurrentPackLabel(), value * 100));
    };
    GameLogger::Log(fmt::format("hot update: app {} res {}, asking {}", VersionMgr::instance().appVersion(),
                                VersionMgr::instance().resVersion(), m_updater.baseUrl()));
    m_updater.Init();
    ++m_attempts;
    m_updater.Start();
}

void StartUpUpdate::Update() {
    if (m_done) return;
    // The updater is not driven during the pause. The countdown ends below 0, which is also the
    // mark for no retry due, so the next frame goes on to m_updater.Update().
    if (m_retryIn >= 0) {
        m_retryIn -= Engine::Time::unscaledDeltaTime();
        if (m_retryIn >= 0) return;
        ++m_attempts;
        GameLogger::Log(fmt::format("hot update: retrying ({} of {})", m_attempts, kAttempts));
        m_lastTenth = m_lastPack = -1;
        m_updater.Start();
        return;
    }
    m_updater.Update();
}

void StartUpUpdate::OnDestroy() {
    m_updater.Dispose();
}

// The component is marked done and disabled before onDone, because onDone carries the rest of the
// start-up inside this call.
void StartUpUpdate::Finish(const std::string& line) {
    m_done = true;
    GameLogger::Log(line);
    SetEnabled(false);
    if (onDone) onDone();
}

// m_attempts includes the first try: with kAttempts at 3, the first two failures plan a retry and
// the third gives up.
void StartUpUpdate::Failed(const std::string& line) {
    if (m_attempts >= kAttempts) {
        GiveUp(fmt::format("{}; giving up after {} attempts, the game does not start", line, m_attempts));
        return;
    }
    GameLogger::LogWarning(fmt::format("{}; retrying in {:.0f} s", line, kRetrySeconds));
    m_retryIn = kRetrySeconds;
}

// onDone is not called here, so StartUp stays in its Updating state and goes no further.
void StartUpUpdate::GiveUp(const std::string& line) {
    m_done = true;
    g_gaveUp = true;
    GameLogger::LogError(line);
}
