// `hollin update` as a separate process: exit statuses, and installs killed at many points.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "UpdateServer.h"
#include "engine/archive/Zip.h"
#include "engine/crypto/Md5.h"
#include "hotupdate/PackInstaller.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

class HotUpdateProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("package/resources/version.json", R"({"app_version":"1.0.0.0","res_version":"1.0.0.2"})");
        fs::create_directories(dir / "www/packs");
        server = std::make_unique<Hollin::UpdateServer>((dir / "www").string());
        server->Start();
    }

    // Stores a pack under the served folder and returns its entry for the update list. The digest
    // and size are taken from the very bytes that are served, so they match the download. The file
    // is named after the version, so a second pack of the same version would replace the first.
    nlohmann::json Pack(const std::string& version, const Files& files) {
        Engine::Archive::ZipWriter writer;
        for (const auto& [name, content] : files)
            writer.Add(name, std::string_view(content), false);
        const auto bytes = writer.ToBytes();
        const std::string text(bytes.begin(), bytes.end());
        dir.Write("www/packs/" + version + ".zip", text);
        return {{"resVersion", version},
                {"md5", Engine::Md5::Hex(text)},
                {"size", text.size()},
                {"url", server->baseUrl() + "packs/" + version + ".zip"}};
    }

    void List(const nlohmann::json& entries) { dir.Write("www/update_list.json", entries.dump()); }

    std::unique_ptr<Testing::BackgroundProgram> Spawn(std::vector<std::string> extra) {
        // Numbers the output files, so runs within a test do not write over each other's output.
        static int runs = 0;
        std::vector<std::string> args = {HOTUPDATE_CHILD,
                                         "--package",
                                         (dir / "package").string(),
                                         "--data",
                                         (dir / "data").string(),
                                         "--url",
                                         server->baseUrl(),
                                         "--fps",
                                         "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto child = std::make_unique<Testing::BackgroundProgram>(
            std::move(args), dir / ("out" + std::to_string(runs++) + ".txt"));
        EXPECT_TRUE(child->started());
        return child;
    }

    // The exit status, or 128 + the signal that ended it.
    int RunChild(std::vector<std::string> extra, std::string* output = nullptr) {
        auto child = Spawn(std::move(extra));
        const int code = child->Wait(std::chrono::seconds(60));
        if (output) *output = child->output();
        return code;
    }

    std::string UpdateFolder() const { return (dir / "data/hollin/update").string(); }

    Files UpdateFiles() const {
        Files files;
        if (!fs::exists(UpdateFolder())) return files;
        for (auto it = fs::recursive_directory_iterator(UpdateFolder());
             it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            const std::string rel = it->path().lexically_relative(UpdateFolder()).generic_string();
            // Staging is the installer's, not installed files.
            if (rel != "version.txt" && !rel.starts_with(PackInstaller::kStagingFolder))
                files[rel] = Testing::ReadFile(it->path());
        }
        return files;
    }

    // Declared before the server, so it is destroyed after it: the served folder outlives the
    // server.
    Testing::TempDir dir;
    std::unique_ptr<Hollin::UpdateServer> server;
};

TEST_F(HotUpdateProcessTest, ExitStatuses) {
    std::string out;
    List(nlohmann::json::array());
    EXPECT_EQ(RunChild({}, &out), 0) << out;
    EXPECT_NE(out.find("nothing to update"), std::string::npos) << out;

    List({{{"appVersion", "1.0.0.0"}, {"appUrl", "own"}, {"updateList", nlohmann::json::array()}},
          {{"appVersion", "1.1.0.0"},
           {"appUrl", "https://store.example.com/1.1"},
           {"updateList", nlohmann::json::array()}}});
    EXPECT_EQ(RunChild({}, &out), 4);
    EXPECT_NE(out.find("https://store.example.com/1.1"), std::string::npos) << out;
    EXPECT_EQ(RunChild({"--next"}, &out), 0) << out;

    // No entry for the running app version, only for a newer one, gives status 3.
    List({{{"appVersion", "1.2.0.0"},
           {"appUrl", "https://store.example.com/1.2"},
           {"updateList", nlohmann::json::array()}}});
    EXPECT_EQ(RunChild({}, &out), 3);

    // Without a list to fetch the run fails with 1, while an unknown option gives 2.
    fs::remove(dir / "www/update_list.json");
    EXPECT_EQ(RunChild({}, &out), 1);
    EXPECT_NE(out.find("ProtocolError"), std::string::npos) << out;
    EXPECT_EQ(RunChild({"--bogus"}), 2);
}

// Three packs; killed at every point of each install and at random moments, then restarted: the
// update folder always holds exactly the files of one installed version, and the version file names it.
TEST_F(HotUpdateProcessTest, KilledInstallsLeaveAConsistentFolder) {
    std::string big(256 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : big)
        c = static_cast<char>(random());
    const std::vector<std::pair<std::string, Files>> packs = {
        {"1.0.0.3", {{"a.txt", "a3"}, {"b/b.txt", "b3"}, {"big.bin", big}}},
        {"1.0.0.4", {{"a.txt", "a4"}, {"b/c.txt", "c4"}, {"d.txt", "d4"}}},
        {"1.0.0.5", {{"b/b.txt", "b5"}, {"big.bin", big.substr(1000)}, {"e/f/g.txt", "g5"}}},
    };
    std::map<std::string, Files> expected = {{"1.0.0.2", {}}};
    Files so_far;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [version, files] : packs) {
        list.push_back(Pack(version, files));
        for (const auto& [k, v] : files)
            so_far[k] = v;
        expected[version] = so_far;
    }
    List({{{"appVersion", "1.0.0.0"}, {"appUrl", "u"}, {"updateList", list}}});

    auto checkConsistent = [&](const std::string& when) -> std::string {
        std::string out;
        if (RunChild({"--recover-only"}, &out) != 0) {
            ADD_FAILURE() << when << ": the restart failed: " << out;
            return {};
        }
        const std::string version = out.substr(0, out.find('\n'));
        if (!expected.count(version)) {
            ADD_FAILURE() << when << ": not an installed version: " << version;
            return {};
        }
        EXPECT_EQ(UpdateFiles(), expected[version]) << when << ": files of " << version;
        const std::string cached = Testing::ReadFile(UpdateFolder() + "/version.txt");
        EXPECT_EQ(cached.empty() ? "1.0.0.2" : cached, version) << when;
        EXPECT_FALSE(fs::exists(UpdateFolder() + "/" + PackInstaller::kJournalFile)) << when;
        // Staging stays only beside the pack file its record names, for the next install to go on from.
        const fs::path staging = fs::path(UpdateFolder()) / PackInstaller::kStagingFolder;
        if (fs::exists(staging)) {
            const std::string record = Testing::ReadFile(staging / PackInstaller::kStagedFile);
            const auto header = nlohmann::json::parse(record.substr(0, record.find('\n')), nullptr, false);
            EXPECT_TRUE(header.is_object() && header.contains("pack") && header["pack"].is_string() &&
                        fs::exists(dir / "data/hollin" / header["pack"].get<std::string>()))
                << when << ": staging without its pack file: " << record;
        }
        return version;
    };

    // Every point of the move, in each of the three installs in turn: each killed run dies in the
    // install that follows the one its restart completed.
    for (std::size_t at = 0; at <= 3; ++at) {
        fs::remove_all(dir / "data");
        for (std::size_t pack = 0; pack < packs.size(); ++pack) {
            const std::string when = "pack " + std::to_string(pack) + ", move " + std::to_string(at);
            EXPECT_EQ(RunChild({"--die-after-moves", std::to_string(at)}), 128 + SIGKILL) << when;
            EXPECT_EQ(checkConsistent(when), packs[pack].first) << when;
        }
    }

    // Random moments over a slow network, from the start.
    fs::remove_all(dir / "data");
    server->SetChunkDelayMs(1);
    std::uniform_int_distribution<int> delay(0, 400);
    for (int round = 0; round < 12; ++round) {
        auto child = Spawn({});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        child->Kill(SIGKILL);
        checkConsistent("random kill " + std::to_string(round));
    }
    server->SetChunkDelayMs(0);
    std::string out;
    EXPECT_EQ(RunChild({}, &out), 0) << out;
    EXPECT_EQ(checkConsistent("finished"), "1.0.0.5");
    EXPECT_EQ(RunChild({}, &out), 0);
    EXPECT_NE(out.find("nothing to update"), std::string::npos) << out;
}

}  // namespace
