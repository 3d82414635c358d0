// The game connection and the hot update over a network that misbehaves for real: a server host and a
// client host in network namespaces of their own, 150 ms each way with jitter, 3% of the packets lost
// each way, and a 5 s partition in the middle of a session and of a download. In one case the
// partition loses everything and TCP rides it out; in the other it ends the connections and refuses
// new ones, so the client reconnects and resends from its cache.
//
// A session is hollin-devclient sending numbered requests at a steady pace; a download is
// `hollin update` fetching a pack from hollin-updateserver, run again after a failure as a launcher
// would. Both ends are counted: every request is answered once at the client, the server saw each
// request once plus at most once per time the client resent it, a broken download resumes from the
// bytes it had, and the installed files are the published ones.
//
// It needs root (namespaces, nftables) and the Debian packages iproute2, nftables and vde2. Without
// them it says "skipped" with the reason; under CI (CI set) it fails instead.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Process = Testing::BackgroundProgram;

// Each host's link is delayed once, so a packet between the hosts is delayed twice: 150 ms +- 20 ms.
constexpr int kLinkDelayMs = 75;
constexpr int kLinkJitterMs = 10;
constexpr int kLossPercent = 3;
constexpr auto kPartition = std::chrono::seconds(5);
constexpr int kRequests = 80;
constexpr int kIntervalMs = 150;
constexpr const char* kResVersion = "1.0.0.1";

std::string Read(const fs::path& file) {
    return Testing::ReadFile(file);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Which(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "false" && std::string(ci) != "0";
}

// What keeps the test from running on this machine, or "" when nothing does.
std::string MissingPrerequisite() {
    if (::geteuid() != 0) return "it needs root for network namespaces and nftables";
    for (const char* tool : {"ip", "nft", "ss", "setsid", "vde_switch", "wirefilter"}) {
        if (Which(tool).empty())
            return std::string("no ") + tool +
                   " on this machine (./dev deps installs iproute2, nftables, vde2)";
    }
    return "";
}

std::string Base36(unsigned long value) {
    std::string out;
    do {
        out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    } while (value > 0);
    return out;
}

// The files of a folder, by path relative to it, with their bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file())
            files[it->path().lexically_relative(folder).generic_string()] = Read(it->path());
    }
    return files;
}

std::int64_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// The two hosts and the network between them, made by netfault-net.sh and removed with everything in
// them when the object goes.
class TestNetwork {
public:
    TestNetwork(fs::path state, const std::string& id) : m_state(std::move(state)) {
        const auto made =
            Script({"up", m_state.string(), id, std::to_string(kLinkDelayMs), std::to_string(kLinkJitterMs)});
        std::istringstream lines(made.output);
        for (std::string role, ns, addr; lines >> role >> ns >> addr;) {
            if (role == "server") m_server = {ns, addr};
            if (role == "client") m_client = {ns, addr};
        }
        if (made.status != 0 || m_server.ns.empty() || m_client.ns.empty())
            m_problem = "the test network could not be made:\n" + made.output;
    }
    ~TestNetwork() { Script({"down", m_state.string()}); }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    struct Host {
        std::string ns, addr;
    };
    const Host& server() const { return m_server; }
    const Host& client() const { return m_client; }
    const std::string& problem() const { return m_problem; }

    // Answers "" or what went wrong.
    std::string Loss(int percent) { return Checked({"loss", m_state.string(), std::to_string(percent)}); }
    std::string Partition(const std::string& kind) { return Checked({"partition", m_state.string(), kind}); }
    std::string Heal() { return Checked({"heal", m_state.string()}); }

    // The command line that runs args[0] with its arguments in the host's namespace.
    static std::vector<std::string> In(const Host& host, std::vector<std::string> args) {
        args.insert(args.begin(), {Which("ip"), "netns", "exec", host.ns});
        return args;
    }

private:
    static Testing::ProgramResult Script(const std::vector<std::string>& args) {
        return Testing::RunProgram(NETFAULT_NET, args, 60);
    }
    std::string Checked(const std::vector<std::string>& args) {
        const auto r = Script(args);
        return r.status == 0 ? "" : args[0] + " failed: " + r.output;
    }

    fs::path m_state;
    Host m_server, m_client;
    std::string m_problem;
};

// A server that prints its port on its first line.
std::unique_ptr<Process> StartServer(std::vector<std::string> args, const fs::path& out, int& port) {
    auto p = std::make_unique<Process>(std::move(args), out);
    for (int i = 0; i < 1000 && p->running(); ++i) {
        const std::string text = p->output();
        const auto line = text.find('\n');
        if (line != std::string::npos) {
            port = std::atoi(text.substr(0, line).c_str());
            return p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return p;
}

// How the session went, read from both ends.
struct SessionCount {
    std::map<int, int> clientAnswers;   // request number -> answers the client printed
    std::map<int, int> serverReceipts;  // request number -> times the server got it
    std::map<int, int> sessionOf;       // request number -> its session number
    std::map<int, int> resends;         // session number -> times the client resent it
    std::vector<int> roundTrips;        // in the order the answers came, milliseconds
    std::set<std::string> serverPeers;  // the client ports the requests came from
    std::string summary;                // the client's summary line
    int connections = -1, duplicates = -1, roundTripMin = -1, roundTripMedian = -1, roundTripMax = -1;
};

SessionCount CountSession(const std::string& say, const std::string& clientOut,
                          const std::string& serverOut) {
    SessionCount c;
    const std::regex answer("^0: " + say + "-([0-9]+)$");
    const std::regex resend("^resend: sayhello, ([0-9]+)$");
    const std::regex roundTrip("^hollin-devclient: round trip " + say + "-[0-9]+ ([0-9]+) ms$");
    const std::regex receipt("^\\[([0-9]+)\\] sayhello session=([0-9]+) what=" + say + "-([0-9]+)$");
    const std::regex summary(
        "summary: ([0-9]+) of ([0-9]+) answered, ([0-9]+) duplicate, ([0-9]+) stray, ([0-9]+) connections, "
        "round trip ms min ([0-9]+) median ([0-9]+) max ([0-9]+)");
    std::smatch m;
    std::istringstream client(clientOut);
    for (std::string line; std::getline(client, line);) {
        if (std::regex_match(line, m, answer)) ++c.clientAnswers[std::stoi(m[1])];
        if (std::regex_match(line, m, resend)) ++c.resends[std::stoi(m[1])];
        if (std::regex_match(line, m, roundTrip)) c.roundTrips.push_back(std::stoi(m[1]));
        if (std::regex_search(line, m, summary)) {
            c.summary = line;
            c.duplicates = std::stoi(m[3]);
            c.connections = std::stoi(m[5]);
            c.roundTripMin = std::stoi(m[6]);
            c.roundTripMedian = std::stoi(m[7]);
            c.roundTripMax = std::stoi(m[8]);
        }
    }
    std::istringstream server(serverOut);
    for (std::string line; std::getline(server, line);) {
        if (!std::regex_match(line, m, receipt)) continue;
        c.serverPeers.insert(m[1]);
        const int request = std::stoi(m[3]);
        ++c.serverReceipts[request];
        c.sessionOf[request] = std::stoi(m[2]);
    }
    return c;
}

std::string ResumedFrom(std::int64_t bytes) {
    return "检测到上次文件下载未结束，断点续传，上次已下载大小: " + std::to_string(bytes);
}

class NetFault : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_missing = MissingPrerequisite();
        if (!s_missing.empty()) return;
        s_dir = new Testing::TempDir();
        const std::string id = Base36(static_cast<unsigned long>(::getpid()));
        // Namespaces can be made only with the right privileges, which root in a container may lack.
        const std::string probe = "hnf-" + id + "-probe";
        const auto made = Testing::RunProgram(Which("ip"), {"netns", "add", probe}, 20);
        Testing::RunProgram(Which("ip"), {"netns", "del", probe}, 20);
        if (made.status != 0) {
            s_missing = "network namespaces cannot be made here: " + made.output;
            return;
        }
        // ./dev netfault names a folder it sweeps afterwards, should this process be killed before its
        // teardown.
        const char* root = std::getenv("HOLLIN_NETFAULT_STATE");
        const fs::path state = root && *root ? fs::path(root) / ("run-" + id) : *s_dir / "net";
        s_net = new TestNetwork(state, id);
        if (!s_net->problem().empty()) {
            s_problem = s_net->problem();
            return;
        }
        if (std::string p = s_net->Loss(kLossPercent); !p.empty()) {
            s_problem = p;
            return;
        }
        MakeUpdate();
        if (!s_problem.empty()) return;
        const std::string bin = HOLLIN_BIN;
        const auto& server = s_net->server();
        s_game = StartServer(
            TestNetwork::In(server, {bin + "/hollin-devserver", "--host", server.addr, "--port", "0"}),
            *s_dir / "game.log", s_gamePort);
        // Pieces 20 ms apart hold the pack's body to at most 400 KB/s, slower than the link when it goes
        // well, so a download takes a few seconds and a partition finds it under way.
        s_update =
            StartServer(TestNetwork::In(server, {bin + "/hollin-updateserver", "--root",
                                                 (*s_dir / "www").string(), "--host", server.addr, "--port",
                                                 "0", "--chunk-delay-ms", "20", "--chunk-bytes", "8192"}),
                        *s_dir / "update.log", s_updatePort);
        if (s_gamePort <= 0 || s_updatePort <= 0) {
            s_problem = "the servers did not start:\n" + s_game->output() + "\n" + s_update->output();
            return;
        }
        const auto www = *s_dir / "www";
        const auto published = Testing::RunProgram(
            HOLLIN_PACK,
            {"publish", "--list", (www / "update_list.json").string(), "--app-version", "1.0.0.0",
             "--res-version", kResVersion, "--pack", (www / "packs" / "1.0.0.1.zip").string(), "--url",
             "http://" + server.addr + ":" + std::to_string(s_updatePort) + "/packs/1.0.0.1.zip"});
        if (published.status != 0) {
            s_problem = "hollin-pack publish failed:\n" + published.output;
            return;
        }
        try {
            const auto list = nlohmann::json::parse(Read(www / "update_list.json"));
            const auto& pack = list.at(0).at("updateList").at(0);
            s_packName = pack.at("md5").get<std::string>();
            for (char& ch : s_packName)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            s_packSize = pack.at("size").get<std::int64_t>();
        } catch (const std::exception& e) {
            s_problem = std::string("the update list cannot be read: ") + e.what();
        }
    }

    // The package (resources 1.0.0.0) and a pack that makes it 1.0.0.1: one file of 400 KB that does not
    // compress, so the pack is about that long, and two small ones in folders.
    static void MakeUpdate() {
        const fs::path patch = *s_dir / "patch";
        fs::create_directories(patch / "config" / "levels");
        std::mt19937 random(7);
        std::string big(400 * 1024, '\0');
        for (char& ch : big)
            ch = static_cast<char>(random() & 0xFF);
        std::ofstream(patch / "assets.bin", std::ios::binary) << big;
        std::ofstream(patch / "config" / "notes.txt", std::ios::binary) << "the second release\n";
        std::ofstream(patch / "config" / "levels" / "1.json", std::ios::binary) << "{\"level\": 1}\n";
        s_patch = FilesUnder(patch);
        fs::create_directories(*s_dir / "www" / "packs");
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"version", "--app", "1.0.0.0", "--res", "1.0.0.0", "--out",
                  (*s_dir / "package" / "resources" / "version.json").string()},
                 {"pack", "--src", patch.string(), "--out",
                  (*s_dir / "www" / "packs" / "1.0.0.1.zip").string()}}) {
            const auto r = Testing::RunProgram(HOLLIN_PACK, args);
            if (r.status != 0) {
                s_problem = "hollin-pack " + args[0] + " failed:\n" + r.output;
                return;
            }
        }
    }

    static void TearDownTestSuite() {
        for (auto* server : {&s_update, &s_game}) {
            if (*server) (*server)->Kill(SIGTERM);
            server->reset();
        }
        delete s_net;
        s_net = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        if (!s_missing.empty()) {
            if (UnderCi()) GTEST_FAIL() << "under CI the network fault test must run, but " << s_missing;
            GTEST_SKIP() << "skipped: " << s_missing;
        }
        if (!s_problem.empty()) GTEST_FAIL() << s_problem;
    }

    std::unique_ptr<Process> StartUpdate(const fs::path& data, const fs::path& out) {
        const std::string url = "http://" + s_net->server().addr + ":" + std::to_string(s_updatePort) + "/";
        return std::make_unique<Process>(
            TestNetwork::In(s_net->client(), {std::string(HOLLIN_BIN) + "/hollin", "update", "--package",
                                              (*s_dir / "package").string(), "--data", data.string(), "--url",
                                              url, "--verbose"}),
            out);
    }

    // One session and one download, with a partition of `kind` in the middle of both.
    void RunCase(const std::string& kind) {
        const std::string say = kind;
        const fs::path folder = *s_dir / kind;
        fs::create_directories(folder);
        const fs::path data = folder / "data";
        const fs::path pack = data / "hollin" / s_packName;
        const std::size_t gameLogAt = s_game->output().size();

        std::vector<std::unique_ptr<Process>> updates;
        auto client = std::make_unique<Process>(
            TestNetwork::In(s_net->client(),
                            {std::string(HOLLIN_BIN) + "/hollin-devclient", "--connect",
                             s_net->server().addr + ":" + std::to_string(s_gamePort), "--say", say, "--count",
                             std::to_string(kRequests), "--interval", std::to_string(kIntervalMs),
                             "--numbered", "--linger", "2000", "--timeout", "90"}),
            folder / "client.log");
        const auto answers = [&] {
            return static_cast<int>(CountSession(say, client->output(), "").clientAnswers.size());
        };
        // The session first, then the download: the pack takes a few seconds, the session twelve, so the
        // partition comes once a quarter of the pack is on disk and most requests are still to come.
        const auto started = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < started && client->running() && answers() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(answers(), 3) << "the session did not start:\n" << client->output();
        updates.push_back(StartUpdate(data, folder / "update-1.log"));
        const auto underWay = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < underWay && updates[0]->running() && SizeOf(pack) < s_packSize / 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t atCut = SizeOf(pack);
        const int answersAtCut = answers();
        ASSERT_TRUE(atCut >= s_packSize / 4 && atCut < s_packSize && answersAtCut < kRequests / 2)
            << "the download and the session were not both under way: " << atCut << " of " << s_packSize
            << " bytes, " << answersAtCut << " answers\n"
            << updates[0]->output() << "\n"
            << client->output();
        ASSERT_EQ(s_net->Partition(kind), "");
        std::this_thread::sleep_for(kPartition);
        ASSERT_EQ(s_net->Heal(), "");

        // The download: a run that broke off is followed by one more, up to four in all. Each one after
        // the first must continue from the bytes the one before it left, and no run may lose bytes that
        // were on disk: what came before the cut is never fetched again.
        std::string updateOutput;
        int status = -1;
        std::int64_t kept = atCut;
        for (std::size_t run = 0; run < 4; ++run) {
            status = updates[run]->Wait(std::chrono::seconds(90));
            updateOutput += "--- run " + std::to_string(run + 1) + "\n" + updates[run]->output();
            if (status == 0) break;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::int64_t left = SizeOf(pack);
            EXPECT_GE(left, kept) << "run " << run + 1 << " threw away bytes it had:\n"
                                  << updates[run]->output();
            kept = left;
            updates.push_back(StartUpdate(data, folder / ("update-" + std::to_string(run + 2) + ".log")));
            Process& next = *updates.back();
            ASSERT_TRUE(next.WaitFor("response.StatusCode: ", std::chrono::seconds(30)) || !next.running())
                << next.output();
            // A run whose request got no answer in time (lost SYNs can do that) leaves the bytes alone
            // and is followed by another, as a launcher would do.
            if (!Has(next.output(), "response.StatusCode: ")) {
                EXPECT_TRUE(Has(next.output(), "hollin update: ConnectionError")) << next.output();
                continue;
            }
            EXPECT_TRUE(left > 0 && Has(next.output(), ResumedFrom(left)) &&
                        next.WaitFor("response.StatusCode: PartialContent", std::chrono::seconds(5)))
                << "run " << run + 2 << " did not continue from the " << left << " bytes on disk:\n"
                << next.output();
        }
        EXPECT_EQ(status, 0) << updateOutput;
        EXPECT_TRUE(Has(updateOutput, std::string("all packs installed, resVersion: ") + kResVersion))
            << updateOutput;
        // The whole pack passed its check the first time: no byte was lost or written twice.
        EXPECT_FALSE(Has(updateOutput, "MD5校验不通过")) << updateOutput;
        auto installed = FilesUnder(data / "hollin" / "update");
        EXPECT_EQ(installed["version.txt"], kResVersion);
        installed.erase("version.txt");
        EXPECT_EQ(installed.size(), s_patch.size());
        for (const auto& [path, bytes] : s_patch) {
            EXPECT_TRUE(installed.count(path) && installed[path] == bytes)
                << path << " is not the published file";
        }
        EXPECT_FALSE(fs::exists(pack)) << "the pack file stayed after it was installed";
        if (kind == "reset") {
            ASSERT_GE(updates.size(), 2u) << "the reset did not end the download:\n" << updateOutput;
            EXPECT_TRUE(Has(updates[0]->output(), "hollin update: DataProcessingError"))
                << updates[0]->output();
        }
        const bool resumed = updates.size() > 1;

        // The session: every request answered exactly once at the client; at the server once, plus at
        // most once for every time the client resent it (a resend after a lost answer reaches the server
        // again; the client takes the first answer to arrive).
        const int clientStatus = client->Wait(std::chrono::seconds(100));
        const std::string clientOut = client->output();
        const SessionCount c = CountSession(say, clientOut, s_game->output().substr(gameLogAt));
        EXPECT_EQ(clientStatus, 0) << clientOut;
        ASSERT_FALSE(c.summary.empty()) << clientOut;
        EXPECT_EQ(c.duplicates, 0) << c.summary;
        std::string counts;
        for (int i = 1; i <= kRequests; ++i) {
            const int answered = c.clientAnswers.count(i) ? c.clientAnswers.at(i) : 0;
            const int received = c.serverReceipts.count(i) ? c.serverReceipts.at(i) : 0;
            const int session = c.sessionOf.count(i) ? c.sessionOf.at(i) : -1;
            const int resent = c.resends.count(session) ? c.resends.at(session) : 0;
            if (answered != 1 || received < 1 || received > 1 + resent)
                counts += say + "-" + std::to_string(i) + ": answered " + std::to_string(answered) +
                          ", received " + std::to_string(received) + ", resent " + std::to_string(resent) +
                          "\n";
        }
        EXPECT_EQ(counts, "") << clientOut;
        EXPECT_FALSE(Has(clientOut, "ResendFail")) << clientOut;
        if (kind == "drop") {
            // TCP rode the partition out: one connection, nothing resent, each request seen once.
            EXPECT_EQ(c.connections, 1) << clientOut;
            EXPECT_TRUE(c.resends.empty()) << clientOut;
            EXPECT_EQ(c.serverPeers.size(), 1u);
            for (const auto& [request, received] : c.serverReceipts)
                EXPECT_EQ(received, 1) << say << "-" << request;
        } else {
            EXPECT_GE(c.connections, 2) << clientOut;
            EXPECT_GE(c.serverPeers.size(), 2u);
            EXPECT_FALSE(c.resends.empty()) << "nothing was resent:\n" << clientOut;
            EXPECT_TRUE(Has(clientOut, "hollin-devclient: ResendSuccess")) << clientOut;
        }
        // The delay is really there: no request came back faster than the link allows. The answers
        // before the cut measure the round trip under load (the download, the loss, the pump's pace).
        EXPECT_GE(c.roundTripMin, 4 * (kLinkDelayMs - kLinkJitterMs) - 20) << c.summary;
        std::vector<int> beforeCut(
            c.roundTrips.begin(),
            c.roundTrips.begin() + std::min<std::size_t>(answersAtCut, c.roundTrips.size()));
        std::sort(beforeCut.begin(), beforeCut.end());
        const int loadedMedian = beforeCut.empty() ? -1 : beforeCut[beforeCut.size() / 2];
        EXPECT_GE(loadedMedian, 4 * kLinkDelayMs - 40) << clientOut;
        EXPECT_LE(loadedMedian, 1500) << clientOut;

        int duplicatesAtServer = 0;
        for (const auto& [request, received] : c.serverReceipts)
            duplicatesAtServer += received - 1;
        Report(kind + ": download " + std::to_string(atCut) + " of " + std::to_string(s_packSize) +
               " bytes at the cut, " + std::to_string(updates.size()) + " run(s)" +
               (resumed ? ", each later one continuing with a range request" : ", on one connection") +
               "; session " + std::to_string(answersAtCut) + " answers at the cut, " +
               std::to_string(c.connections) + " connection(s), " + std::to_string(c.resends.size()) +
               " resent, " + std::to_string(duplicatesAtServer) +
               " seen twice by the server; round trip before the cut, "
               "under load: median " +
               std::to_string(loadedMedian) + " ms; over the whole session: min " +
               std::to_string(c.roundTripMin) + " median " + std::to_string(c.roundTripMedian) + " max " +
               std::to_string(c.roundTripMax) + " ms");
    }

    // A line for the person running ./dev netfault, which prints the file at the end.
    static void Report(const std::string& line) {
        std::printf("netfault: %s\n", line.c_str());
        if (const char* root = std::getenv("HOLLIN_NETFAULT_STATE"); root && *root)
            std::ofstream(fs::path(root) / "report.txt", std::ios::app) << line << "\n";
    }

    static inline std::string s_missing, s_problem;
    static inline Testing::TempDir* s_dir = nullptr;
    static inline TestNetwork* s_net = nullptr;
    static inline std::unique_ptr<Process> s_game, s_update;
    static inline int s_gamePort = 0, s_updatePort = 0;
    static inline std::map<std::string, std::string> s_patch;
    static inline std::string s_packName;
    static inline std::int64_t s_packSize = 0;
};

// Everything between the hosts is lost for 5 s: TCP carries the session through it.
TEST_F(NetFault, PartitionThatLosesEverything) {
    RunCase("drop");
}

// The hosts' connections end and new ones are refused for 5 s: the client reconnects and resends, the
// download is continued with a range request.
TEST_F(NetFault, PartitionThatEndsTheConnections) {
    RunCase("reset");
}

}  // namespace
