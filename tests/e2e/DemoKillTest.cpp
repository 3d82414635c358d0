// The demo's tour killed with SIGKILL at chosen moments (a phone that runs out of battery, a task
// killer), then played again on the same data folder: it must start, finish the tour, and find the
// update folder and the stored preferences as a user would expect them.
//
// Each case is a log marker of the player plus a delay drawn from a fixed seed, so a failing case
// is replayed by its seed. The update server is slowed (a pause before every answer, the pack in small
// pieces) so that the list request and the download are long enough to be caught.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "support/Programs.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;
using Prefs = std::map<std::string, std::string>;  // key -> "kind value" as SQL text

constexpr const char* kUpdateVersion = "1.0.0.1";
constexpr const char* kPlayed = "demo: played 120 frames";

std::string Read(const fs::path& file) {
    return Testing::ReadFile(file);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using Process = Testing::BackgroundProgram;

// A server started as cmd_demo starts it: it prints its port on its first line.
std::unique_ptr<Process> StartServer(std::vector<std::string> args, const fs::path& out, int& port) {
    auto p = std::make_unique<Process>(std::move(args), out);
    for (int i = 0; i < 1000 && p->running(); ++i) {
        const std::string text = p->output();
        const auto line = text.find('\n');
        if (line != std::string::npos) {
            port = std::stoi(text.substr(0, line));
            return p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << args[0] << " did not start: " << p->output();
    return p;
}

// The files of a folder, by path relative to it, with their bytes.
Files FilesUnder(const fs::path& folder) {
    Files files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file())
            files[it->path().lexically_relative(folder).generic_string()] = Read(it->path());
    }
    return files;
}

// What the stored preferences hold, read from a copy of the store (with its journal, if a write was cut
// short) so that the copy, not the player's file, is what the check rolls back. Fills `problem` when the
// store cannot be read or fails its integrity check.
Prefs ReadPrefs(const fs::path& data, const fs::path& scratch, std::string& problem) {
    Prefs prefs;
    const fs::path store = data / "PlayerPrefs.sqlite";
    std::error_code ec;
    if (!fs::exists(store, ec)) return prefs;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const fs::path from = store.string() + suffix;
        if (fs::exists(from, ec)) fs::copy_file(from, scratch / (from.filename().string()));
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((scratch / "PlayerPrefs.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        problem = std::string("the preferences cannot be opened: ") + sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return prefs;
    }
    auto query = [&](const char* sql, auto row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            problem = std::string("the preferences cannot be read: ") + sqlite3_errmsg(db);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        if (rc != SQLITE_DONE) problem = std::string("the preferences cannot be read: ") + sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
    };
    auto text = [](sqlite3_stmt* stmt, int column) {
        const auto* p = sqlite3_column_text(stmt, column);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    query("PRAGMA integrity_check", [&](sqlite3_stmt* stmt) {
        if (text(stmt, 0) != "ok") problem += "integrity check: " + text(stmt, 0) + "; ";
    });
    // The table appears with the first write; before it there is nothing to compare.
    bool hasTable = false;
    query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'",
          [&](sqlite3_stmt*) { hasTable = true; });
    if (hasTable) {
        query("SELECT key, kind, quote(value) FROM prefs",
              [&](sqlite3_stmt* stmt) { prefs[text(stmt, 0)] = text(stmt, 1) + " " + text(stmt, 2); });
    }
    sqlite3_close_v2(db);
    return prefs;
}

// The output up to the end of the tour: the exit after it is not part of what a player sees.
std::string TourPart(const std::string& output) {
    const auto end = output.find(kPlayed);
    return end == std::string::npos ? output : output.substr(0, end);
}

std::vector<std::string> ErrorLines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (const char* prefix : {"error: ", "exception: ", "assert: "})
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

std::string ResumedFrom(std::int64_t bytes) {
    return "检测到上次文件下载未结束，断点续传，上次已下载大小: " + std::to_string(bytes);
}

// One kill: after `marker` shows in the player's output (or at once, when it is empty), wait a delay
// drawn from [0, maxDelayMs) with the seed, then SIGKILL.
struct Moment {
    const char* name;
    const char* marker;
    int maxDelayMs;
};

struct Case {
    std::vector<Moment> kills;  // the runs killed in turn, before the one that must finish
    unsigned seed;
};

const Moment kListRequest{"while the update list is fetched", "hot update: app 1.0.0.0 res 1.0.0.0, asking",
                          300};
const Moment kDownload{"mid-download", "response.StatusCode: ", 400};
// The first kill of its case leaves part of the pack, so this run asks for the rest.
const Moment kDownloadAgain{"mid-download again", "response.StatusCode: ", 350};
const Moment kVerify{"during the MD5 check", "下载完毕: ", 60};
const Moment kUnpack{"while the pack is unpacked", "解压文件：", 35};
const Moment kVersionWritten{"just after the version is written", "更新本地缓存版本号：", 15};
const Moment kSignIn{"during sign-in", "玩家登录后判断当前玩家可以进行游戏", 40};
const Moment kPanels{"while the panels show", "demo: DemoPanel shown", 600};
const Moment kAnyTime{"at a random time", "", 5500};

const std::vector<Case> kCases = {
    {{kListRequest}, 11}, {{kDownload}, 21}, {{kDownload}, 22}, {{kDownload, kDownloadAgain}, 23},
    {{kVerify}, 31},      {{kUnpack}, 32},   {{kUnpack}, 33},   {{kVersionWritten}, 41},
    {{kSignIn}, 51},      {{kPanels}, 61},   {{kAnyTime}, 71},  {{kAnyTime}, 72},
    {{kAnyTime}, 73},
};

class DemoKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new Testing::TempDir();
        // The package and the web root as the demo makes them; its own run proves they play.
        const fs::path kept = *s_dir / "demo";
        Testing::ProgramResult made =
            Testing::RunProgram(HOLLIN_DEV, {"demo", "--bin", HOLLIN_BIN, "--keep", kept.string()}, 120);
        if (made.status != 0) {
            s_problem = "./dev demo failed:\n" + made.output;
            return;
        }
        s_package = kept / "package";
        // What a whole tour leaves in the preferences: the tour itself may change a value (the scripts
        // switch the language), which is the game at work, not a loss.
        std::string prefsProblem;
        s_tourPrefs = ReadPrefs(kept / "data", *s_dir / "tour-prefs", prefsProblem);
        if (!prefsProblem.empty()) {
            s_problem = "the demo's own preferences: " + prefsProblem;
            return;
        }
        const fs::path www = kept / "www";
        const std::string bin = HOLLIN_BIN;
        const fs::path logs = *s_dir / "servers";
        fs::create_directories(logs);
        // A pause before each answer holds the list request open; 256-byte pieces 30 ms apart make the
        // download of the pack take about half a second.
        s_update = StartServer({bin + "/hollin-updateserver", "--root", www.string(), "--port", "0",
                                "--header-delay-ms", "400", "--chunk-delay-ms", "30", "--chunk-bytes", "256"},
                               logs / "update.log", s_updatePort);
        s_game = StartServer({bin + "/hollin-devserver", "--port", "0"}, logs / "game.log", s_gamePort);
        s_account =
            StartServer({bin + "/hollin-accountserver", "--port", "0"}, logs / "account.log", s_accountPort);

        try {
            const auto zip = Engine::Archive::ZipReader::OpenFile(
                (www / "packs" / (std::string(kUpdateVersion) + ".zip")).string());
            s_packEntries = zip->entries().size();
            for (std::size_t i = 0; i < zip->entries().size(); ++i) {
                const auto& e = zip->entries()[i];
                if (e.isDirectory) continue;
                const auto bytes = zip->Read(i);
                s_packFiles[e.name] = std::string(bytes.begin(), bytes.end());
            }
            // The pack is downloaded to a file named after its MD5, as the list gives it.
            const auto list = nlohmann::json::parse(Read(www / "update_list.json"));
            const auto& pack = list.at(0).at("updateList").at(0);
            s_packName = pack.at("md5").get<std::string>();
            std::transform(s_packName.begin(), s_packName.end(), s_packName.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            s_packSize = pack.at("size").get<std::int64_t>();
        } catch (const std::exception& e) {
            s_problem = std::string("the demo's pack cannot be read: ") + e.what();
        }
    }

    // A value a whole tour ends with: a run may write it over the one stored before it.
    static bool WrittenByTheTour(const std::string& key, const std::string& value) {
        auto it = s_tourPrefs.find(key);
        return it != s_tourPrefs.end() && it->second == value;
    }

    static void TearDownTestSuite() {
        for (auto* server : {&s_update, &s_game, &s_account}) {
            if (*server) (*server)->Kill(SIGTERM);
            server->reset();
        }
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        if (!s_problem.empty()) GTEST_FAIL() << s_problem;
        ASSERT_TRUE(s_update && s_game && s_account);
        ASSERT_FALSE(s_packFiles.empty());
    }

    static std::unique_ptr<Process> Play(const fs::path& data, const fs::path& out) {
        const std::string bin = HOLLIN_BIN;
        return std::make_unique<Process>(
            std::vector<std::string>{
                bin + "/hollin", "--package", s_package.string(), "--data", data.string(), "--seconds", "30",
                "--audio", "null", "--setting",
                "WebUrl=http://127.0.0.1:" + std::to_string(s_updatePort) + "/", "--setting",
                "SocketAddress=127.0.0.1", "--setting", "SocketPort=" + std::to_string(s_gamePort),
                "--setting", "AccountServerUrl=http://127.0.0.1:" + std::to_string(s_accountPort) + "/",
                "--setting", "AccountUser=demo"},
            out);
    }

    struct Outcome {
        std::string history;   // what each kill found, for the test's output
        std::string problems;  // what went wrong, empty when nothing did
    };
    static Outcome RunCase(const Case& c, const fs::path& folder);

    static inline Testing::TempDir* s_dir = nullptr;
    static inline std::string s_problem;
    static inline fs::path s_package;
    static inline std::unique_ptr<Process> s_update, s_game, s_account;
    static inline int s_updatePort = 0, s_gamePort = 0, s_accountPort = 0;
    static inline Files s_packFiles;
    static inline Prefs s_tourPrefs;
    static inline std::string s_packName;
    static inline std::int64_t s_packSize = 0;
    static inline std::size_t s_packEntries = 0;
};

// The entries a kill left staged and recorded (the record's lines after its first, each whole with its
// line break); 0 without a staging record.
std::size_t StagedEntries(const fs::path& update) {
    const std::string record = Read(update / ".hotupdate-staging" / ".hotupdate-staged");
    const auto lines = static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n'));
    return lines > 0 ? lines - 1 : 0;
}

DemoKill::Outcome DemoKill::RunCase(const Case& c, const fs::path& folder) {
    std::ostringstream problems;
    std::mt19937 random(c.seed);
    fs::create_directories(folder);
    const fs::path data = folder / "data";
    const fs::path update = data / "hollin/update";
    const fs::path packFile = data / "hollin" / s_packName;
    Prefs stored;
    std::int64_t partial = -1;  // the pack's bytes on disk at the last kill, -1 without a pack file
    std::size_t staged = 0;     // entries the last kill left staged
    bool versionWritten = false;
    std::string history;

    for (std::size_t k = 0; k < c.kills.size(); ++k) {
        const Moment& m = c.kills[k];
        const int delay = std::uniform_int_distribution<int>(0, m.maxDelayMs - 1)(random);
        const fs::path out = folder / ("killed" + std::to_string(k) + ".log");
        auto player = Play(data, out);
        if (!player->started()) return {history, "the player did not start"};
        if (*m.marker && !player->WaitFor(m.marker, std::chrono::seconds(30)))
            return {history, std::string("the player never reached \"") + m.marker + "\" (" + m.name +
                                 "):\n" + player->output()};
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const bool wasRunning = player->running();
        player->Kill(SIGKILL);
        history += std::string(wasRunning ? "killed " : "not killed, it had ended ") + m.name + " after " +
                   std::to_string(delay) + " ms";
        // A run that asked for the pack after an earlier kill left part of it continues from there.
        if (partial > 0 && partial < s_packSize && Has(player->output(), "response.StatusCode: ") &&
            !Has(player->output(), ResumedFrom(partial)))
            problems << "run " << k + 1 << " did not continue the partial download of " << partial
                     << " bytes\n";

        // What the kill left: the version file never names a version whose files are not all in place,
        // and the preferences are a readable store.
        std::error_code ec;
        const fs::path versionFile = update / "version.txt";
        if (fs::exists(versionFile, ec)) {
            const std::string version = Read(versionFile);
            if (version != kUpdateVersion) {
                problems << "after the kill the version file holds \"" << version << "\"\n";
            } else {
                versionWritten = true;
                Files installed = FilesUnder(update);
                for (const auto& [name, bytes] : s_packFiles) {
                    if (!installed.count(name) || installed[name] != bytes)
                        problems << "after the kill the version file names " << kUpdateVersion << " but "
                                 << name << " is " << (installed.count(name) ? "not the pack's" : "missing")
                                 << "\n";
                }
            }
        }
        partial = fs::exists(packFile, ec) ? static_cast<std::int64_t>(fs::file_size(packFile, ec)) : -1;
        staged = fs::exists(update / ".hotupdate-journal", ec) ? 0 : StagedEntries(update);
        std::string prefsProblem;
        Prefs now = ReadPrefs(data, folder / "prefs-copy", prefsProblem);
        if (!prefsProblem.empty()) problems << "after the kill: " << prefsProblem << "\n";
        for (const auto& [key, value] : stored) {
            if (!now.count(key)) {
                problems << "the preference " << key << " was lost by the kill\n";
            } else if (now[key] != value && !WrittenByTheTour(key, now[key])) {
                problems << "the preference " << key << " changed from " << value << " to " << now[key]
                         << " before the kill\n";
            }
        }
        stored = now;
        history += ": " +
                   (partial < 0 ? std::string("no pack file")
                                : "pack file " + std::to_string(partial) + " of " +
                                      std::to_string(s_packSize) + " bytes") +
                   (fs::exists(update / ".hotupdate-staging", ec)
                        ? ", unpacking (" + std::to_string(staged) + " of " + std::to_string(s_packEntries) +
                              " entries staged)"
                        : "") +
                   (versionWritten ? ", version written" : "") + ", " + std::to_string(now.size()) +
                   " preferences; ";
    }

    // The run that must finish.
    auto player = Play(data, folder / "final.log");
    if (!player->started()) return {history, "the player did not start again"};
    const int status = player->Wait(std::chrono::seconds(40));
    const std::string output = player->output();
    const std::string tour = TourPart(output);
    if (status != 0) problems << "the player started again exited with " << status << "\n";
    for (const char* expected : {kPlayed, "demo: greeting (updated): Hello from the hot update",
                                 "DevTestScene: sayhello answered 0: "}) {
        if (!Has(output, expected)) problems << "the run after the kill lacks \"" << expected << "\"\n";
    }
    for (const std::string& line : ErrorLines(tour))
        problems << "the run after the kill logged: " << line << "\n";

    // A version on disk before the restart means the pack was in place: nothing is fetched again.
    // Otherwise the pack is installed, and a partial download is either continued from its bytes or
    // fetched again, and in every case checked before it is unpacked.
    if (versionWritten) {
        if (!Has(tour, "hot update: nothing to update, resVersion: 1.0.0.1") || Has(tour, "开始下载"))
            problems
                << "the version was on disk, yet the run after the kill did not find nothing to update\n";
    } else {
        if (!Has(tour, "hot update: 1 pack(s) installed, resVersion: 1.0.0.1") &&
            !Has(tour, "completing the interrupted install of resources 1.0.0.1"))
            problems << "the run after the kill did not install the pack\n";
        if (partial > 0 && partial < s_packSize && !Has(tour, ResumedFrom(partial)))
            problems << "the partial download of " << partial << " bytes was not continued\n";
        // A kill during the unpack leaves what was staged: the run after it extracts only the rest.
        if (staged > 0 && partial == s_packSize) {
            const std::string resumed = "resuming the unpack of " + s_packName + ": " +
                                        std::to_string(staged) + " of " + std::to_string(s_packEntries) +
                                        " entries were staged before";
            const std::string rest = "unpacked " + std::to_string(s_packEntries - staged) + " of " +
                                     std::to_string(s_packEntries) + " entries; " + std::to_string(staged) +
                                     " were staged before";
            if (!Has(tour, resumed) || !Has(tour, rest))
                problems << "the run after the kill did not go on from the " << staged
                         << " entries the unpack had staged\n";
        }
        const auto unpack = tour.find("解压文件：");
        const auto checked = tour.find("MD5校验，ok: True");
        if (unpack != std::string::npos && (checked == std::string::npos || checked > unpack))
            problems << "the pack was unpacked before its MD5 check passed\n";
    }

    // The update folder: exactly the pack's files and the version file, nothing half-done left.
    Files installed = FilesUnder(update);
    if (installed["version.txt"] != kUpdateVersion)
        problems << "the version file holds \"" << installed["version.txt"] << "\"\n";
    installed.erase("version.txt");
    for (const auto& [name, bytes] : installed) {
        if (!s_packFiles.count(name)) {
            problems << "the update folder holds " << name << ", which is not the pack's\n";
        } else if (bytes != s_packFiles.at(name)) {
            problems << "the update folder's " << name << " is not the pack's\n";
        }
    }
    for (const auto& [name, bytes] : s_packFiles)
        if (!installed.count(name)) problems << "the update folder lacks " << name << "\n";
    std::error_code ec;
    if (fs::exists(packFile, ec)) problems << "the pack file is still there after its install\n";

    // Every preference stored before the kill reads back the same, or as the tour itself writes it.
    std::string prefsProblem;
    Prefs after = ReadPrefs(data, folder / "prefs-copy", prefsProblem);
    if (!prefsProblem.empty()) problems << "after the run: " << prefsProblem << "\n";
    for (const auto& [key, value] : stored) {
        if (!after.count(key)) {
            problems << "the preference " << key << " is gone\n";
        } else if (after[key] != value && !WrittenByTheTour(key, after[key])) {
            problems << "the preference " << key << " was " << value << " and is " << after[key] << "\n";
        }
    }
    for (const char* key :
         {"PelionSDKAntiId", "SOUND_VOLUME_FACTOR", "MUSIC_VOLUME_FACTOR", "AccountAccessToken"})
        if (!after.count(key)) problems << "the preference " << key << " is not stored after the run\n";

    const std::string found = problems.str();
    if (found.empty()) return {history, ""};
    return {history, found + "-- the run after the kill:\n" + output};
}

TEST_F(DemoKill, TheTourKilledAtAnyMomentStartsAgainAndFinishesWithItsFilesAndPreferencesIntact) {
    // Four players at a time keep the whole test short; each case has its own data folder, and the
    // servers serve them all.
    constexpr std::size_t kAtOnce = 4;
    // DEMO_KILL_SEEDS="23,41" replays only those cases.
    std::vector<Case> cases;
    const char* only = std::getenv("DEMO_KILL_SEEDS");
    for (const Case& c : kCases) {
        if (!only ||
            ("," + std::string(only) + ",").find("," + std::to_string(c.seed) + ",") != std::string::npos)
            cases.push_back(c);
    }
    std::vector<Outcome> results(cases.size());
    for (std::size_t first = 0; first < cases.size(); first += kAtOnce) {
        std::vector<std::future<Outcome>> running;
        for (std::size_t i = first; i < std::min(cases.size(), first + kAtOnce); ++i) {
            const fs::path folder = *s_dir / ("case" + std::to_string(i));
            running.push_back(
                std::async(std::launch::async, [c = cases[i], folder] { return RunCase(c, folder); }));
        }
        for (std::size_t i = 0; i < running.size(); ++i)
            results[first + i] = running[i].get();
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string moments;
        for (const Moment& m : cases[i].kills)
            moments += std::string(moments.empty() ? "" : ", then ") + m.name;
        std::printf("seed %u: %s\n", cases[i].seed, results[i].history.c_str());
        EXPECT_EQ(results[i].problems, "")
            << "seed " << cases[i].seed << ", killed " << moments << ": " << results[i].history;
    }
    EXPECT_FALSE(cases.empty()) << "DEMO_KILL_SEEDS names no case";
}

}  // namespace
