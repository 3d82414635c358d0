#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "UpdateServer.h"
#include "app/settings/Util.h"
#include "engine/core/Settings.h"
#include "engine/http/memory/MemoryHttpClient.h"
#include "hotupdate/HotUpdater.h"
#include "hotupdate/UpdateInfo.h"
#include "hotupdate/VersionMgr.h"
#include "support/PlayerFixture.h"

namespace Testing {

using Files = std::map<std::string, std::string>;

// A zip archive built entry by entry with stored data, names taken as given (including names no
// careful writer would produce) and optional unix modes.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::map<std::string, std::uint32_t>& modes = {});

// A package with a built-in version record, a data folder, and the files of <tmp>/www served under
// the same addresses two ways: by an update server on the loopback address, and by an in-memory
// client (`web`) for the cases where a real server adds nothing.
class HotUpdateTest : public PlayerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts the player with these settings (and the package's version record).
    void Restart(const nlohmann::json& settings = nlohmann::json::object());
    void SetBuiltIn(const std::string& app, const std::string& res);

    // A pack archive served at /packs/<name>.zip.
    PackInfo AddPack(const std::string& name, const std::string& resVersion, const Files& files);
    PackInfo AddRawPack(const std::string& name, const std::string& resVersion, const std::string& bytes);
    void WriteList(const std::vector<nlohmann::json>& entries);
    static nlohmann::json Entry(const std::string& appVersion, const std::vector<PackInfo>& packs,
                                const std::string& appUrl = "https://store.example.com/app");

    // What the updater reported.
    struct Events {
        std::vector<std::string> calls;  // "force", "weak", "nothing", "done", "error:<kind>"
        std::vector<std::string> tips;
        std::vector<std::pair<int, float>> progress;  // (frame, value)
        bool finished = false;
    };
    enum class Net { Memory, Live };
    std::unique_ptr<HotUpdater> NewUpdater(Net net = Net::Memory);
    // Starts the updater and drives it once per frame until it reports an end (or 20 s pass).
    bool Run(HotUpdater& updater, bool start = true);

    std::string DataFolder() const { return Hollin::Util::DataPath(); }
    std::string UpdateFolder() const { return DataFolder() + "update/"; }
    // Every file under the update folder but the cached version, by relative path.
    Files UpdateFiles() const;
    // Requests for "/packs/a.zip" that reached either the server or `web`.
    int RequestsFor(const std::string& path) const;
    // The address of a path under www ("packs/a.zip").
    std::string UrlOf(const std::string& path) const { return server->baseUrl() + path; }

    std::unique_ptr<Hollin::UpdateServer> server;
    std::shared_ptr<Engine::MemoryHttpClient> web;
    Events events;
    int frame = 0;
    nlohmann::json settings = nlohmann::json::object();
};

}  // namespace Testing
