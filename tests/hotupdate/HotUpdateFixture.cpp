#include "HotUpdateFixture.h"

#include <zlib.h>

#include <filesystem>
#include <thread>

#include "engine/archive/Zip.h"
#include "engine/core/Services.h"
#include "engine/crypto/Md5.h"

namespace fs = std::filesystem;

namespace Testing {

namespace {

// Low byte first, as zip requires; bits above the sixteenth are dropped. Through Put32, 0x04034b50
// becomes the bytes 50 4b 03 04.
void Put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

}  // namespace

// Local records go to `out` while the matching directory records collect in `central`, which is
// appended at the end. Names are neither checked nor made unique, and no entries at all gives just
// the 22-byte end record.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries,
                   const std::map<std::string, std::uint32_t>& modes) {
    std::string out, central;
    for (const auto& [name, data] : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the local header is written, because the directory must point at the
        // header's start. A one-letter name with 3 data bytes fills 30 + 1 + 3 = 34 bytes, so the
        // next entry starts at 34.
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        // Stored data is not compressed, so the packed and unpacked sizes are the same number.
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put16(out, static_cast<std::uint32_t>(name.size()));
        Put16(out, 0);
        out += name;
        out += data;
        auto mode = modes.find(name);
        Put32(central, 0x02014b50);
        // The high byte 3 marks the entry as made on Unix, which tells readers to look for a file
        // mode in the external attributes.
        Put16(central, (3 << 8) | 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<std::uint32_t>(data.size()));
        Put32(central, static_cast<std::uint32_t>(data.size()));
        Put16(central, static_cast<std::uint32_t>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        // The mode occupies the upper 16 bits: 0100644 becomes 0x81A40000. A mode passed in must
        // carry its file type bits too, such as 0120777 for a symbolic link.
        Put32(central, (mode == modes.end() ? 0100644u : mode->second) << 16);
        Put32(central, offset);
        central += name;
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// The version record and the server come before Restart, which reads the one through VersionMgr
// and puts the other's address into the settings.
void HotUpdateTest::SetUp() {
    SetBuiltIn("1.0.0.0", "1.0.0.2");
    fs::create_directories(dir / "www" / "packs");
    server = std::make_unique<Hollin::UpdateServer>((dir / "www").string());
    server->Start();
    web = std::make_shared<Engine::MemoryHttpClient>();
    // The file is looked up at each request, so packs and lists written later are served without
    // being registered.
    web->SetFallback([this](const std::string& url) -> std::optional<Engine::MemoryHttpResponse> {
        const std::string base = server->baseUrl();
        if (!url.starts_with(base)) return std::nullopt;
        const fs::path file = dir / "www" / url.substr(base.size());
        Engine::MemoryHttpResponse response;
        std::error_code ec;
        // symlink_status does not follow links, so a link under www answers 404 just like a
        // missing file.
        if (fs::is_regular_file(fs::symlink_status(file, ec))) {
            response.body = ReadFile(file);
        } else {
            response.status = 404;
        }
        return response;
    });
    Restart();
    WriteList({});
}

void HotUpdateTest::TearDown() {
    server.reset();
    player.reset();
    Engine::Services::ResetForTests();
    Engine::Settings::instance().Clear();
}

// Only writes the record; a running VersionMgr sees it after the next Restart.
void HotUpdateTest::SetBuiltIn(const std::string& app, const std::string& res) {
    dir.Write("package/resources/version.json",
              nlohmann::json{{"app_version", app}, {"res_version", res}}.dump());
}

// Later sources win: the defaults, then the fixture's `settings`, then `extra`. A WebUrl in
// `extra` thus replaces the server's own address.
void HotUpdateTest::Restart(const nlohmann::json& extra) {
    nlohmann::json all = {{"HotUpdateResponseTimeoutMs", 3000}, {"HotUpdateListTimeoutMs", 3000}};
    if (server) all["WebUrl"] = server->baseUrl();
    for (auto& [key, value] : settings.items())
        all[key] = value;
    for (auto& [key, value] : extra.items())
        all[key] = value;
    dir.Write("package/settings.json", all.dump());
    // The old player goes before the new one starts, and VersionMgr is reset before Init so that
    // no version from the previous run survives.
    player.reset();
    StartPlayer();
    VersionMgr::ResetForTests();
    VersionMgr::instance().Init();
}

// Digest and size come from the bytes themselves, so the record always matches the file. A test
// wanting a mismatch must alter the returned record or the served answer. The pack is not offered
// until WriteList names it.
PackInfo HotUpdateTest::AddRawPack(const std::string& name, const std::string& resVersion,
                                   const std::string& bytes) {
    dir.Write("www/packs/" + name + ".zip", bytes);
    PackInfo pack;
    pack.resVersion = resVersion;
    pack.md5 = Engine::Md5::Hex(bytes);
    pack.size = static_cast<std::int32_t>(bytes.size());
    pack.url = server->baseUrl() + "packs/" + name + ".zip";
    return pack;
}

PackInfo HotUpdateTest::AddPack(const std::string& name, const std::string& resVersion, const Files& files) {
    Engine::Archive::ZipWriter writer;
    for (const auto& [path, content] : files)
        writer.Add(path, std::string_view(content));
    const auto bytes = writer.ToBytes();
    return AddRawPack(name, resVersion, std::string(bytes.begin(), bytes.end()));
}

void HotUpdateTest::WriteList(const std::vector<nlohmann::json>& entries) {
    // Starting from an array makes an empty list come out as [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : entries)
        list.push_back(e);
    dir.Write("www/update_list.json", list.dump(1));
}

nlohmann::json HotUpdateTest::Entry(const std::string& appVersion, const std::vector<PackInfo>& packs,
                                    const std::string& appUrl) {
    nlohmann::json list = nlohmann::json::array();
    for (const PackInfo& p : packs)
        list.push_back({{"resVersion", p.resVersion}, {"md5", p.md5}, {"size", p.size}, {"url", p.url}});
    return {{"appVersion", appVersion}, {"appUrl", appUrl}, {"updateList", list}};
}

// Clears what an earlier updater reported. The callbacks capture this fixture, so the updater must
// not outlive it; the caller starts it, usually through Run.
std::unique_ptr<HotUpdater> HotUpdateTest::NewUpdater(Net net) {
    events = {};
    auto u = std::make_unique<HotUpdater>(net == Net::Memory ? web : nullptr);
    auto end = [this](const std::string& what) {
        events.calls.push_back(what);
        events.finished = true;
    };
    u->actionForceFullAppUpdate = [end] { end("force"); };
    u->actionWeakFullAppUpdate = [end] { end("weak"); };
    u->actionNothongUpdate = [end] { end("nothing"); };
    u->actionAllDownloadDone = [end] { end("done"); };
    u->actionShowErrorTips = [end](UpdateErrorKind k) {
        end(std::string("error:") + UpdateErrorKindName(k));
    };
    u->actionUpdateTipsText = [this](const std::string& t) { events.tips.push_back(t); };
    // The frame number shows which reports came in the same frame. It keeps counting across
    // updaters, so only differences matter.
    u->actionUpdateProgress = [this](float v) { events.progress.emplace_back(frame, v); };
    u->Init();
    return u;
}

bool HotUpdateTest::Run(HotUpdater& updater, bool start) {
    // Cleared before Start, because an end may be reported inside Start itself; the loop is then
    // skipped. With `start` false, an already started updater is driven on to its next end.
    events.finished = false;
    if (start) updater.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!events.finished) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ++frame;
        updater.Update();
        player->Step(1.0f / 30);
        // The download runs on its own thread; let it have the processor between frames.
        if (updater.downloading()) std::this_thread::yield();
    }
    return true;
}

Files HotUpdateTest::UpdateFiles() const {
    Files files;
    std::error_code ec;
    if (!fs::exists(UpdateFolder(), ec)) return files;
    for (auto it = fs::recursive_directory_iterator(UpdateFolder()); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_regular_file()) continue;
        const std::string rel = it->path().lexically_relative(UpdateFolder()).generic_string();
        // Only the version file at the top of the folder is left out; one in a subfolder is still
        // listed.
        if (rel == "version.txt") continue;
        files[rel] = ReadFile(it->path());
    }
    return files;
}

// The path must begin with a slash, as the server records it. The base address already ends in
// one, so it is cut off for `web`: "/packs/a.zip" is looked up as the base plus "packs/a.zip".
int HotUpdateTest::RequestsFor(const std::string& path) const {
    int n = 0;
    for (const auto& r : server->requests())
        n += r.path == path;
    return n + web->RequestsFor(server->baseUrl() + path.substr(1));
}

}  // namespace Testing
