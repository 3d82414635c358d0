#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hotupdate/Downloader.h"
#include "hotupdate/StepRoutine.h"
#include "hotupdate/UpdateInfo.h"

enum class UpdateErrorKind : std::int32_t {
    ConnectionError = 0,  // the server was not reachable or no response came
    ProtocolError = 1,    // the server answered with an HTTP error status
    DataProcessingError = 2,
};

const char* UpdateErrorKindName(UpdateErrorKind kind);

struct DownloadingInfo {
    std::int64_t curDownloadSize = 0;
    std::int64_t targetDownloadSize = 0;
};

// Decides at start whether the client may go on, must fetch resource packs first, or should (or must)
// be replaced by a newer application; fetches, verifies and installs the packs one after another.
// Main thread; reports through the seven callbacks and is driven by Update once per frame.
class HotUpdater {
public:
    // Requests go through `client` (by default the network's).
    explicit HotUpdater(std::shared_ptr<Engine::HttpClient> client = nullptr);
    ~HotUpdater();
    HotUpdater(const HotUpdater&) = delete;
    HotUpdater& operator=(const HotUpdater&) = delete;

    std::function<void()> actionForceFullAppUpdate;
    std::function<void()> actionWeakFullAppUpdate;
    std::function<void()> actionNothongUpdate;
    std::function<void()> actionAllDownloadDone;
    std::function<void(UpdateErrorKind)> actionShowErrorTips;
    std::function<void(const std::string&)> actionUpdateTipsText;
    std::function<void(float)> actionUpdateProgress;

    // The certificate rule and time-outs of the downloads, from the settings. A setting that cannot
    // be used (a wrong type, a number out of range) is logged and reported as a DataProcessingError;
    // the update then does not start (every later Start reports it again) and settingsError() tells
    // which setting it was. Durations are taken within 1 ms .. Engine::kHttpMaxTimeoutMs.
    void Init();
    // Fetches the update list (blocking, bounded as a whole by HotUpdateListTimeoutMs) and decides;
    // also the retry.
    void Start();
    void Update();
    void DoNextTime();
    void DoFullAppUpdate();
    void Dispose();

    // The update server's base address, ending in "/"; the setting WebUrl unless replaced.
    const std::string& baseUrl() const { return m_baseUrl; }
    void SetBaseUrl(std::string url);

    // Why Init refused the settings: one line naming the setting; empty when they were fine.
    const std::string& settingsError() const { return m_settingsError; }
    // Why the failure last reported through actionShowErrorTips happened, as the log line names it;
    // empty when the failure came with no reason of its own (a download's state).
    const std::string& failureReason() const { return m_failureReason; }

    // A pack whose copy fails its MD5 check this many times in one run is given up
    // (DataProcessingError); the retry starts again from the list.
    static constexpr int kMaxMd5Attempts = 3;
    // How long one frame may spend checking entries an earlier, interrupted unpack staged.
    static constexpr std::chrono::milliseconds kStagedCheckBudget{8};

    DownloadingInfo m_downloadingInfo;
    bool m_needFullAppUpdate = false;
    bool m_hasNextUpdateBtn = true;
    std::optional<std::string> m_fullAppUpdateUrl;
    bool m_sameAppVerResUpdate = false;
    std::vector<PackInfo> m_packList;
    std::shared_ptr<Downloader> m_downloader;
    StepRoutine m_onDownloadItr;
    std::int32_t m_curPackIndex = 0;

    // "pack 2/3 (1.0.0.2)": the pack being worked on, for progress lines.
    std::string CurrentPackLabel() const;

    // Whether a download is in progress (the application quit disposes it).
    bool downloading() const { return m_downloader != nullptr; }

    // The steps, under their own names.
    std::optional<std::vector<UpdateInfo>> ReqUpdateInfo();
    static void SortUpdateInfo(std::vector<UpdateInfo>& list);
    void CalculateUpdatePackList(const std::vector<UpdateInfo>& list);
    void StartDownloadResPack(bool next);
    void OnDownloadEnd();
    static bool CheckMd5(const std::string& filePath, const std::string& md5);
    static void DeleteFile(const std::string& filePath);

private:
    StepRoutine VerifyAndUnpack();
    void StartDownloader(const PackInfo& pack);
    void DeleteStalePackFiles();
    void Fail(UpdateErrorKind kind, std::string reason = {});
    // Logs the reason as an error first.
    void FailLogged(UpdateErrorKind kind, std::string reason);
    void Tips(const std::string& text);
    void Progress(float value);

    void ReadSettings();
    // False, after logging and reporting the failure, when signing is on and the list's signature is
    // missing or does not match.
    bool CheckListSignature(const std::string& text);

    std::shared_ptr<Engine::HttpClient> m_client;
    std::string m_baseUrl;
    std::string m_settingsError;
    std::string m_failureReason;
    std::string m_baseUrlError;                // the WebUrl setting could not be read at construction
    bool m_settingsErrorReported = false;      // by Init, so the Start that follows does not repeat it
    std::map<std::string, int> m_md5Failures;  // by pack MD5, in this run
    Engine::HttpOptions m_listOptions;
    // Set: the update list must carry a valid signature by the matching private key (setting
    // "UpdateListPublicKey").
    std::string m_listPublicKey;
    std::atomic<bool> m_cancelMd5{false};
    std::future<std::string> m_md5;
};
