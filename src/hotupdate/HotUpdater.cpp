/*
 * Takes the game's resources from the installed version to the newest listed one, pack by pack.
 * Init reads the settings, then Start fetches the list, works out the plan and either reports
 * through a callback or begins the first download. From then on Update drives everything: it polls
 * m_downloader and, once a download has ended, steps the coroutine VerifyAndUnpack, which installs
 * the pack and starts the next one. m_packList and m_curPackIndex carry the plan between calls.
 * Failures are stored as a reason and passed on as a kind through one callback.
 */
#include "hotupdate/HotUpdater.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/settings/AppConst.h"
#include "engine/core/Application.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Settings.h"
#include "engine/crypto/Ed25519.h"
#include "engine/crypto/Md5.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/UpdatePaths.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace fs = std::filesystem;

namespace {

// Kinds with no counterpart of their own count as connection errors.
UpdateErrorKind KindOf(Engine::HttpErrorKind kind) {
    switch (kind) {
        case Engine::HttpErrorKind::ProtocolError:
            return UpdateErrorKind::ProtocolError;
        case Engine::HttpErrorKind::DataProcessingError:
            return UpdateErrorKind::DataProcessingError;
        default:
            return UpdateErrorKind::ConnectionError;
    }
}

// The shape of a pack's file name in the data folder: an MD5 in lower case. DeleteStalePackFiles
// relies on it to leave other files alone.
bool IsPackFileName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

constexpr Engine::EnumName<UpdateErrorKind> kUpdateErrorKindNames[] = {
    {UpdateErrorKind::ConnectionError, "ConnectionError"},
    {UpdateErrorKind::ProtocolError, "ProtocolError"},
    {UpdateErrorKind::DataProcessingError, "DataProcessingError"},
};

// A duration setting in milliseconds: 0 or less (or none) is the fallback, more than the longest
// time-out is the longest time-out. Throws SettingsError for a value that is not an integer.
long SettingMs(const char* key, long fallback) {
    // With a fallback of 5000, a setting of 0 or -1 gives 5000 and a setting of 200 gives 200. The
    // comparison is made in 64 bits, so a huge value is cut to the maximum before it is narrowed
    // to long.
    const std::int64_t value = Engine::Settings::instance().GetInt(key, fallback);
    if (value <= 0) return fallback;
    return static_cast<long>(std::min<std::int64_t>(value, Engine::kHttpMaxTimeoutMs));
}

}  // namespace

const char* UpdateErrorKindName(UpdateErrorKind kind) {
    return Engine::NameOf(kUpdateErrorKindNames, kind);
}

// The setting behind AppConst::WebUrl, read afresh: the constant keeps the value of its first use.
HotUpdater::HotUpdater(std::shared_ptr<Engine::HttpClient> client)
    : m_client(client ? std::move(client) : Engine::NetworkHttpClient()) {
    // A WebUrl that is no text is a settings error like the others: Init reports it.
    try {
        SetBaseUrl(Engine::Settings::instance().GetString("WebUrl", Hollin::AppConst::kDefaultWebUrl));
    } catch (const std::exception& e) {
        // Kept instead of thrown, as no callback can be set while the object is still being built.
        // A later SetBaseUrl clears it.
        m_baseUrlError = e.what();
    }
}

HotUpdater::~HotUpdater() {
    Dispose();
    // The digest task uses this object's cancel flag, so it must have finished before the members
    // are destroyed. Raising the flag first keeps the wait short.
    m_cancelMd5 = true;
    if (m_md5.valid()) m_md5.wait();
}

void HotUpdater::SetBaseUrl(std::string url) {
    m_baseUrlError.clear();
    // File names are appended directly, so "host/res" has to become "host/res/". An empty address
    // stays empty.
    if (!url.empty() && url.back() != '/') url += '/';
    m_baseUrl = std::move(url);
}

void HotUpdater::Init() {
    m_settingsError.clear();
    m_settingsErrorReported = false;
    try {
        if (!m_baseUrlError.empty()) throw std::runtime_error(m_baseUrlError);
        ReadSettings();
    } catch (const std::exception& e) {
        m_settingsError = e.what();
        GameLogger::LogError("the update cannot start: " + m_settingsError);
        // Set before Fail, because the callback may call Start at once and would otherwise get the
        // same error a second time.
        m_settingsErrorReported = true;
        Fail(UpdateErrorKind::DataProcessingError, m_settingsError);
    }
}

void HotUpdater::ReadSettings() {
    // Downloads accept a server only when the standard validation succeeds (chain to a trusted root,
    // host name, validity period); the bundle of trusted roots is the system's unless set.
    // Nothing is taken unless every setting is usable.
    const auto& settings = Engine::Settings::instance();
    Engine::HttpOptions options;
    options.caFile = settings.GetString("HttpCaFile", "");
    options.connectTimeoutMs = SettingMs("HotUpdateResponseTimeoutMs", 5000);
    options.responseTimeoutMs = options.connectTimeoutMs;
    options.stallTimeoutMs = SettingMs("HotUpdateStallTimeoutMs", 30000);
    // The list request takes over the certificate file and the stall limit, but has its own time
    // limits. Only the list gets a total limit here: a large pack may rightly take long as long as
    // data keeps coming.
    Engine::HttpOptions list = options;
    list.connectTimeoutMs = SettingMs("HotUpdateListTimeoutMs", 30000);
    list.responseTimeoutMs = list.connectTimeoutMs;
    // A server that sends its headers and then trickles the body does not hold the start-up longer.
    list.totalTimeoutMs = list.connectTimeoutMs;
    std::string publicKey = settings.GetString("UpdateListPublicKey", "");
    // A key of nothing but white space counts as no key, not as a malformed one.
    if (publicKey.find_first_not_of(" \t\r\n") == std::string::npos) publicKey.clear();
    if (!publicKey.empty() && !Engine::Ed25519::IsPublicKey(publicKey)) {
        throw std::runtime_error(
            "setting \"UpdateListPublicKey\": expected an Ed25519 public key of 64 hexadecimal digits "
            "(hollin-pack keygen makes one)");
    }
    // Each download copies these options when it starts, so a change reaches later downloads and
    // not one under way.
    Downloader::options() = options;
    m_listOptions = list;
    m_listPublicKey = std::move(publicKey);
}

bool HotUpdater::CheckListSignature(const std::string& text) {
    // Without a key in the settings no signature is asked for and the list is used as it came.
    if (m_listPublicKey.empty()) return true;
    const std::string url = m_baseUrl + "update_list.json.sig";
    std::string signature;
    try {
        signature = Engine::HttpGetText(*m_client, url, m_listOptions);
    } catch (const Engine::HttpError& e) {
        // No signature beside the list is an unsigned list; a server out of reach stays a connection
        // failure, which a retry may mend.
        if (e.kind() == Engine::HttpErrorKind::ConnectionError) {
            FailLogged(UpdateErrorKind::ConnectionError,
                       std::string("update list signature request failed: ") + e.what());
        } else {
            FailLogged(UpdateErrorKind::DataProcessingError,
                       std::string("the update list is refused: it is not signed (") + e.what() + ")");
        }
        return false;
    } catch (const Engine::HttpUrlError& e) {
        FailLogged(UpdateErrorKind::ConnectionError,
                   std::string("update list signature request failed: ") + e.what());
        return false;
    }
    // The signature covers the text exactly as received. Parsing the JSON and writing it out again
    // before this call would make a valid signature fail.
    if (!Engine::Ed25519::Verify(m_listPublicKey, text, signature)) {
        FailLogged(UpdateErrorKind::DataProcessingError,
                   "the update list is refused: its signature does not match the signing key");
        return false;
    }
    return true;
}

void HotUpdater::Tips(const std::string& text) {
    if (actionUpdateTipsText) actionUpdateTipsText(text);
}

void HotUpdater::Progress(float value) {
    if (actionUpdateProgress) actionUpdateProgress(value);
}

void HotUpdater::Fail(UpdateErrorKind kind, std::string reason) {
    // Stored before the callback runs, so the callback can already read the reason.
    m_failureReason = std::move(reason);
    if (actionShowErrorTips) actionShowErrorTips(kind);
}

void HotUpdater::FailLogged(UpdateErrorKind kind, std::string reason) {
    GameLogger::LogError(reason);
    Fail(kind, std::move(reason));
}

void HotUpdater::Start() {
    if (!m_settingsError.empty()) {
        // Init has just shown this error, so the first Start after it stays quiet; a second Start,
        // such as a retry by the player, reports it again.
        if (std::exchange(m_settingsErrorReported, false)) return;
        GameLogger::LogError("the update cannot start: " + m_settingsError);
        Fail(UpdateErrorKind::DataProcessingError, m_settingsError);
        return;
    }
    // Everything the last plan left is cleared, so Start also serves as the retry after a failure,
    // with the count of failed digests back at zero.
    m_md5Failures.clear();
    m_fullAppUpdateUrl.reset();
    m_needFullAppUpdate = false;
    m_hasNextUpdateBtn = true;
    m_sameAppVerResUpdate = false;
    m_packList.clear();
    m_downloadingInfo = {};

    auto list = ReqUpdateInfo();
    // The failure has been reported by then, so there is nothing more to say here.
    if (!list) return;
    SortUpdateInfo(*list);
    CalculateUpdatePackList(*list);
    DeleteStalePackFiles();

    // A newer app goes before resource packs. If the list still has an entry for the installed app
    // version the player may put it off, and DoNextTime then starts the packs; without such an
    // entry the update is forced.
    if (m_needFullAppUpdate) {
        if (m_hasNextUpdateBtn) {
            if (actionWeakFullAppUpdate) actionWeakFullAppUpdate();
        } else {
            if (actionForceFullAppUpdate) actionForceFullAppUpdate();
        }
    } else if (m_sameAppVerResUpdate) {
        m_curPackIndex = 0;
        StartDownloadResPack(false);
    } else {
        if (actionNothongUpdate) actionNothongUpdate();
    }
}

std::optional<std::vector<UpdateInfo>> HotUpdater::ReqUpdateInfo() {
    const std::string url = m_baseUrl + "update_list.json";
    std::string text;
    try {
        text = Engine::HttpGetText(*m_client, url, m_listOptions);
    } catch (const Engine::HttpError& e) {
        FailLogged(KindOf(e.kind()), std::string("update list request failed: ") + e.what());
        return std::nullopt;
    } catch (const Engine::HttpUrlError& e) {
        FailLogged(UpdateErrorKind::ConnectionError, std::string("update list request failed: ") + e.what());
        return std::nullopt;
    }
    GameLogger::Log(text);
    // Checked before parsing, so a refused list does not reach the parser.
    if (!CheckListSignature(text)) return std::nullopt;
    try {
        auto list = ParseUpdateList(text);
        for (UpdateInfo& info : list) {
            for (PackInfo& pack : info.updateList) {
                // A pack address without a scheme is relative to the update server.
                if (pack.url.find("://") == std::string::npos) {
                    std::string rel = pack.url;
                    // The base address ends in a slash, so leading ones are dropped:
                    // "/packs/a.zip" on "host/res/" gives "host/res/packs/a.zip".
                    while (!rel.empty() && rel.front() == '/')
                        rel.erase(rel.begin());
                    pack.url = m_baseUrl + rel;
                }
            }
        }
        return list;
    } catch (const UpdateListError& e) {
        FailLogged(UpdateErrorKind::DataProcessingError,
                   std::string("the update list cannot be used: ") + e.what());
        return std::nullopt;
    }
}

// Puts the newest app version first; entries of the same version keep the order of the list.
void HotUpdater::SortUpdateInfo(std::vector<UpdateInfo>& list) {
    std::stable_sort(list.begin(), list.end(), [](const UpdateInfo& a, const UpdateInfo& b) {
        return VersionMgr::CompareVersion(a.appVersion, b.appVersion) == 1;
    });
}

void HotUpdater::CalculateUpdatePackList(const std::vector<UpdateInfo>& list) {
    const VersionMgr& versions = VersionMgr::instance();
    m_hasNextUpdateBtn = false;
    std::string highest = "0.0.0.0";
    for (const UpdateInfo& entry : list) {
        const int cmp = VersionMgr::CompareVersion(entry.appVersion, versions.appVersion());
        if (cmp == 1) {
            m_needFullAppUpdate = true;
            if (VersionMgr::CompareVersion(entry.appVersion, highest) == 1) {
                highest = entry.appVersion;
                m_fullAppUpdateUrl = entry.appUrl;
            }
        }
        // Packs belong to one app version, so those of older and newer entries are passed over.
        if (cmp != 0) continue;
        m_hasNextUpdateBtn = true;
        for (const PackInfo& pack : entry.updateList) {
            // With resource version 3 installed and packs 2 to 5 listed, only 4 and 5 are planned.
            if (VersionMgr::CompareVersion(pack.resVersion, versions.resVersion()) == 1) {
                m_sameAppVerResUpdate = true;
                m_packList.push_back(pack);
            }
        }
    }
    GameLogger::Log("m_packList.Count: " + std::to_string(m_packList.size()));
}

void HotUpdater::DeleteStalePackFiles() {
    // Partial packs the plan no longer needs would otherwise stay for ever.
    std::set<std::string> wanted;
    // Collected in lower case, because only lower-case names pass IsPackFileName.
    for (const PackInfo& pack : m_packList)
        wanted.insert(pack.md5Lower());
    // The error code keeps a data folder that does not exist yet from throwing: the loop then has
    // no rounds.
    std::error_code ec;
    for (fs::directory_iterator it(HotUpdatePaths::DataFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A wanted partial file has to stay, since the Downloader continues from it.
        if (!IsPackFileName(name) || wanted.count(name) || !it->is_regular_file(ec)) continue;
        GameLogger::Log("删除文件：" + it->path().string());
        std::error_code rm;
        // A file that cannot be deleted is passed over without a message; the next Start tries
        // again.
        fs::remove(it->path(), rm);
    }
}

void HotUpdater::StartDownloadResPack(bool next) {
    Tips("正在下载更新包，请稍等...");
    // Set when the pack before has been installed; false begins at the current index.
    if (next) ++m_curPackIndex;
    if (m_curPackIndex >= static_cast<std::int32_t>(m_packList.size())) {
        GameLogger::Log("全部热更包下载完毕");
        if (actionAllDownloadDone) actionAllDownloadDone();
        return;
    }
    // Oldest first, so the recorded version rises with each pack installed. Sorting again on every
    // call does not move anything in a list already in order, so the index still points at the
    // right pack.
    std::stable_sort(m_packList.begin(), m_packList.end(), [](const PackInfo& a, const PackInfo& b) {
        return VersionMgr::CompareVersion(a.resVersion, b.resVersion) == -1;
    });
    const PackInfo& pack = m_packList[static_cast<std::size_t>(m_curPackIndex)];
    GameLogger::Log("开始下载: " + pack.ToString());
    m_downloadingInfo.targetDownloadSize = pack.size;
    StartDownloader(pack);
}

void HotUpdater::StartDownloader(const PackInfo& pack) {
    // A Downloader serves one attempt, so each pack and each repeat gets a new one.
    auto downloader = std::make_shared<Downloader>(m_client);
    m_downloader = downloader;
    try {
        // Not every failure throws: a server that cannot be reached only sets the downloader's
        // state, and Update reports it on its next call.
        downloader->Start(pack);
    } catch (const Engine::HttpUrlError& e) {
        m_downloader.reset();
        FailLogged(UpdateErrorKind::ConnectionError, std::string("cannot download the pack: ") + e.what());
    } catch (const std::exception& e) {
        m_downloader.reset();
        FailLogged(UpdateErrorKind::DataProcessingError,
                   std::string("cannot download the pack: ") + e.what());
    }
}

void HotUpdater::Update() {
    if (m_downloader) {
        switch (m_downloader->state()) {
            case DownloadState::Ing:
                m_downloadingInfo.curDownloadSize = m_downloader->curDownloadSize();
                // 512 of 2048 bytes give 0.25. A listed size of 0 shows as 0 instead of being
                // divided by.
                Progress(m_downloadingInfo.targetDownloadSize > 0
                             ? static_cast<float>(static_cast<double>(m_downloadingInfo.curDownloadSize) /
                                                  static_cast<double>(m_downloadingInfo.targetDownloadSize))
                             : 0.0f);
                break;
            case DownloadState::ConnectionError:
                // Let go before the callback, which may call Start and put a new downloader here;
                // resetting afterwards would throw that one away.
                m_downloader.reset();
                Fail(UpdateErrorKind::ConnectionError);
                break;
            case DownloadState::DataProcessingError:
                m_downloader.reset();
                Fail(UpdateErrorKind::DataProcessingError);
                break;
            case DownloadState::End:
                // Dropping the last reference joins the write thread, so it is over before the
                // file is checked.
                m_downloader.reset();
                OnDownloadEnd();
                break;
            case DownloadState::Ready:
                break;
        }
    }
    // Comes after the switch, so a download seen to end in this call also gets its first step in
    // it.
    if (m_onDownloadItr) {
        bool more = false;
        try {
            more = m_onDownloadItr.MoveNext();
        } catch (const std::exception& e) {
            // Emptied before the failure is reported, so a restart from the callback does not meet
            // a routine that has already failed.
            m_onDownloadItr = StepRoutine();
            FailLogged(UpdateErrorKind::DataProcessingError,
                       std::string("installing the pack failed: ") + e.what());
            return;
        }
        if (!more) m_onDownloadItr = StepRoutine();
    }
}

void HotUpdater::OnDownloadEnd() {
    m_onDownloadItr = VerifyAndUnpack();
}

bool HotUpdater::CheckMd5(const std::string& filePath, const std::string& md5) {
    std::string lower = md5;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A file that cannot be read counts as one that does not match.
    try {
        return Engine::Md5::HexOfFile(filePath) == lower;
    } catch (const std::exception& e) {
        GameLogger::LogError(e.what());
        return false;
    }
}

void HotUpdater::DeleteFile(const std::string& filePath) {
    // A file that is already gone is no error, and a failed deletion is logged without stopping
    // the update.
    std::error_code ec;
    fs::remove(filePath, ec);
    if (ec) GameLogger::LogError("cannot delete " + filePath + ": " + ec.message());
}

// Each MoveNext from Update runs this up to the next co_await, so what stands between two of them
// costs one frame.
StepRoutine HotUpdater::VerifyAndUnpack() {
    // A copy, because the list may be sorted, cleared or refilled while the routine is suspended,
    // and a reference into it would not survive that.
    const PackInfo pack = m_packList[static_cast<std::size_t>(m_curPackIndex)];
    GameLogger::Log("下载完毕: " + pack.url);
    Tips("正在校验文件，请稍等...");
    // Gives up the frame so that the new text can be shown before the work begins.
    co_await NextStep{};

    const std::string path = HotUpdatePaths::PackFile(pack.md5);
    // The digest of a large pack takes a while: it is computed off the main thread while frames go on.
    m_cancelMd5 = false;
    m_md5 = std::async(std::launch::async, [path, this] {
        try {
            return Engine::Md5::HexOfFile(path, &m_cancelMd5);
        } catch (const std::exception& e) {
            // Caught inside the task, so the get() below does not throw for a file that cannot be
            // read.
            GameLogger::LogError(e.what());
            return std::string();
        }
    });
    // Waiting for zero seconds only asks whether the digest is ready; the main thread is not held
    // up.
    while (m_md5.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        co_await NextStep{};
    const bool ok = m_md5.get() == pack.md5Lower();
    GameLogger::Log(std::string("MD5校验，ok: ") + (ok ? "True" : "False"));
    if (!ok) {
        GameLogger::Log("删除文件：" + path);
        // Has to go before the repeat: the file has its full length, so Downloader::Start would
        // take it as complete and the same bytes would fail again.
        DeleteFile(path);
        // Counted by digest in a member, as this routine and the downloader are both replaced on a
        // repeat. The count starts at 0, so with a limit of 2 the first failure downloads again
        // and the second gives up.
        if (++m_md5Failures[pack.md5Lower()] >= kMaxMd5Attempts) {
            FailLogged(UpdateErrorKind::DataProcessingError,
                       "the pack " + pack.ToString() + " failed its MD5 check " +
                           std::to_string(kMaxMd5Attempts) + " times in this run; giving up");
            co_return;
        }
        GameLogger::LogError("MD5校验不通过，重新下载");
        // This routine ends here; the new download starts a fresh one when it is done.
        StartDownloader(pack);
        co_return;
    }
    Tips("正在解压文件，请稍等...");
    co_await NextStep{};

    GameLogger::Log("解压文件：" + path);
    PackInstaller installer(HotUpdatePaths::DataFolder(), pack);
    // Each stage below notes its error here and later ones are skipped once it is set, so all
    // failures meet in one clean-up.
    std::string failure;
    try {
        installer.Open();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const std::size_t count = installer.entryCount();
    // An entry extracted takes its frame. Entries an earlier run staged only need their check, so
    // several go in one frame, for as long as a frame can spare.
    auto frameStart = std::chrono::steady_clock::now();
    while (failure.empty() && !installer.done()) {
        bool extracted = false;
        try {
            extracted = installer.ExtractNext();
        } catch (const std::exception& e) {
            failure = e.what();
            break;
        }
        Progress(static_cast<float>(static_cast<double>(installer.extracted()) / static_cast<double>(count)));
        // A false result means the entry was already staged. Many such checks can share a frame
        // until the budget is spent, while one real extraction ends the frame at once.
        if (extracted || std::chrono::steady_clock::now() - frameStart > kStagedCheckBudget) {
            co_await NextStep{};
            // The clock starts again after the pause; otherwise the time spent on the rest of the
            // frame would use up the budget.
            frameStart = std::chrono::steady_clock::now();
        }
    }
    if (installer.reused() > 0)
        GameLogger::Log(fmt::format("unpacked {0} of {1} entries; {2} were staged before",
                                    count - installer.reused(), count, installer.reused()));
    if (failure.empty()) {
        try {
            // The version is handed over as a callback, so the installer chooses the moment in its
            // commit at which it is recorded.
            installer.Commit(
                [](const std::string& version) { VersionMgr::instance().UpdateResVersion(version); });
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) {
        // Nothing of a refused pack reaches the update folder, and its version is not taken.
        const std::string reason = "the pack " + pack.ToString() + " cannot be installed: " + failure;
        GameLogger::LogError(reason);
        installer.Discard();
        if (installer.pending()) {
            // The move into place has begun: the pack stays until Recover has every file in place.
            GameLogger::Log("keeping " + path + " until the interrupted install is completed");
        } else {
            GameLogger::Log("删除文件：" + path);
            DeleteFile(path);
        }
        // Fail and not FailLogged, as the reason is in the log by now.
        Fail(UpdateErrorKind::DataProcessingError, reason);
        co_return;
    }
    GameLogger::Log("删除文件：" + path);
    // Deleted only after the commit has succeeded; until then it is the source of the install.
    DeleteFile(path);
    StartDownloadResPack(true);
}

// Goes on with the plan of the last Start without fetching the list again, for a player who puts
// the app update off.
void HotUpdater::DoNextTime() {
    if (m_sameAppVerResUpdate) {
        m_curPackIndex = 0;
        StartDownloadResPack(false);
    } else {
        if (actionNothongUpdate) actionNothongUpdate();
    }
}

void HotUpdater::DoFullAppUpdate() {
    // There is an address only if the last Start found a newer app version.
    if (m_fullAppUpdateUrl) Engine::Application::OpenURL(*m_fullAppUpdateUrl);
}

void HotUpdater::Dispose() {
    // Stops the transfer only. The partial file stays for a later run to continue, and a digest or
    // an unpacking under way is not touched.
    if (m_downloader) m_downloader->Dispose();
}

std::string HotUpdater::CurrentPackLabel() const {
    const auto index = static_cast<std::size_t>(m_curPackIndex);
    // Counts from 1 for display: index 0 of 3 packs reads "pack 1/3". Once the index is past the
    // last pack the version is left blank instead of being read from outside the list.
    return fmt::format("pack {}/{} ({})", index + 1, m_packList.size(),
                       index < m_packList.size() ? m_packList[index].resVersion : "");
}
