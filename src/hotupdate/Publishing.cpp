#include "hotupdate/Publishing.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/crypto/Ed25519.h"
#include "engine/crypto/Md5.h"
#include "engine/fs/Files.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/UpdateInfo.h"
#include "hotupdate/VersionMgr.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    const std::string text = Engine::Files::ReadFile(file.string());
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<std::pair<std::string, fs::path>> Publishing::PackFiles(const std::string& srcDir,
                                                                    const fs::path& skip) {
    std::error_code ec;
    if (!fs::is_directory(srcDir, ec)) throw std::runtime_error(srcDir + " is not a folder");
    const fs::path root = fs::canonical(srcDir);
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto status = it->symlink_status();
        if (fs::is_symlink(status))
            throw std::runtime_error(it->path().string() + " is a symbolic link; packs hold files only");
        if (!fs::is_regular_file(status)) continue;
        if (!skip.empty() && it->path() == skip) continue;
        std::string name = it->path().lexically_relative(root).generic_string();
        if (PackInstaller::IsReservedName(name))
            throw std::runtime_error(
                "\"" + name + "\" is a name the client's installer keeps for its own files; rename it");
        if (!PackInstaller::SafeEntryPath(name))
            throw std::runtime_error("\"" + name + "\" cannot be installed by a client; rename it");
        files.emplace_back(std::move(name), it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t Publishing::BuildPack(const std::string& srcDir, const std::string& outFile) {
    std::error_code ec;
    const fs::path out = fs::weakly_canonical(outFile, ec);
    // An earlier output inside the source is not packed into the new one.
    const auto files = PackFiles(srcDir, ec ? fs::path() : out);
    Engine::Archive::ZipWriter writer;
    for (const auto& [name, path] : files)
        writer.Add(name, ReadBytes(path));
    if (const fs::path parent = fs::path(outFile).parent_path(); !parent.empty())
        fs::create_directories(parent);
    writer.Save(outFile);
    return files.size();
}

Publishing::PackEntry Publishing::Publish(const std::string& listFile, const std::string& appVersion,
                                          const std::string& resVersion, const std::string& packFile,
                                          const std::string& url, const std::optional<std::string>& appUrl,
                                          const std::optional<Delta>& delta) {
    if (!VersionMgr::IsValidVersion(appVersion)) throw std::runtime_error("not a version: " + appVersion);
    if (!VersionMgr::IsValidVersion(resVersion)) throw std::runtime_error("not a version: " + resVersion);
    if (url.empty()) throw std::runtime_error("the pack needs an address (--url)");
    std::error_code ec;
    if (!fs::is_regular_file(packFile, ec)) throw std::runtime_error(packFile + " is not a file");
    const auto size = fs::file_size(packFile);
    if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error(packFile + " is larger than a pack may be (2 GiB)");

    nlohmann::json list = nlohmann::json::array();
    if (fs::exists(listFile, ec)) {
        const std::string text = Engine::Files::ReadFile(listFile);
        // The list must be one a client can read before it is changed.
        try {
            ParseUpdateList(text);
        } catch (const UpdateListError& e) {
            throw std::runtime_error(listFile + ": " + e.what());
        }
        list = nlohmann::json::parse(text);
    }

    PackEntry result;
    result.md5 = Engine::Md5::HexOfFile(packFile);
    result.size = static_cast<std::int32_t>(size);

    auto app = std::find_if(list.begin(), list.end(), [&](const nlohmann::json& e) {
        return e["appVersion"].get<std::string>() == appVersion;
    });
    if (app == list.end()) {
        list.push_back({{"appVersion", appVersion},
                        {"appUrl", appUrl.value_or("")},
                        {"updateList", nlohmann::json::array()}});
        app = list.end() - 1;
        result.newApp = true;
    } else if (appUrl) {
        (*app)["appUrl"] = *appUrl;
    }
    nlohmann::json pack = {
        {"resVersion", resVersion}, {"md5", result.md5}, {"size", result.size}, {"url", url}};
    nlohmann::json deltaEntry;
    if (delta) {
        if (!VersionMgr::IsValidVersion(delta->from))
            throw std::runtime_error("not a version: " + delta->from);
        if (VersionMgr::CompareVersion(delta->from, resVersion) >= 0)
            throw std::runtime_error("a delta goes from an older resource version than " + resVersion +
                                     ", not " + delta->from);
        if (delta->url.empty()) throw std::runtime_error("the delta needs an address (--delta-url)");
        if (!fs::is_regular_file(delta->file, ec)) throw std::runtime_error(delta->file + " is not a file");
        const auto deltaSize = fs::file_size(delta->file);
        if (deltaSize > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::runtime_error(delta->file + " is larger than a pack may be (2 GiB)");
        result.deltaMd5 = Engine::Md5::HexOfFile(delta->file);
        result.deltaSize = static_cast<std::int32_t>(deltaSize);
        // A member clients that know no deltas ignore, as they ignore every key they do not know.
        deltaEntry = {{"fromResVersion", delta->from},
                      {"md5", result.deltaMd5},
                      {"size", result.deltaSize},
                      {"url", delta->url}};
    }
    // Lists the delta under the pack, replacing one from the same version.
    auto addDelta = [&](nlohmann::json& into) {
        if (deltaEntry.is_null()) return;
        nlohmann::json& deltas = into["deltas"];
        if (!deltas.is_array()) deltas = nlohmann::json::array();
        for (auto it = deltas.begin(); it != deltas.end();) {
            it = (it->is_object() && it->value("fromResVersion", "") == delta->from) ? deltas.erase(it)
                                                                                     : it + 1;
        }
        deltas.push_back(deltaEntry);
    };
    auto& packs = (*app)["updateList"];
    auto same = std::find_if(packs.begin(), packs.end(), [&](const nlohmann::json& p) {
        return p["resVersion"].get<std::string>() == resVersion;
    });
    if (same != packs.end()) {
        for (auto& [key, value] : pack.items())
            (*same)[key] = value;
        addDelta(*same);
        result.replaced = true;
    } else {
        addDelta(pack);
        packs.push_back(std::move(pack));
    }
    if (const fs::path parent = fs::path(listFile).parent_path(); !parent.empty())
        fs::create_directories(parent);
    Engine::Files::WriteFileAtomic(listFile, list.dump(2) + "\n");
    return result;
}

std::string Publishing::SignList(const std::string& listFile, const std::string& keyFile) {
    std::string key;
    try {
        key = Engine::Files::ReadFile(keyFile, 4096);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read the signing key " + keyFile + ": " + e.what());
    }
    std::string publicKey;
    try {
        // Deriving the public key also tests the private one, before the list is read or a
        // signature written.
        publicKey = Engine::Ed25519::PublicKeyOf(key);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(
            keyFile + " holds no Ed25519 private key (64 hexadecimal digits; hollin-pack keygen makes one)");
    }
    const std::string list = Engine::Files::ReadFile(listFile);
    Engine::Files::WriteFileAtomic(SignatureFile(listFile), Engine::Ed25519::Sign(key, list) + "\n");
    return publicKey;
}

std::string Publishing::MakeKeyPair(const std::string& name) {
    namespace fs = std::filesystem;
    const std::string keyFile = name + ".key";
    std::error_code ec;
    if (fs::exists(keyFile, ec)) {
        throw std::runtime_error(keyFile + " exists; a signing key is never replaced (move it away first)");
    }
    const auto pair = Engine::Ed25519::Generate();
    Engine::Files::WriteFileAtomic(keyFile, pair.privateKeyHex + "\n");
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) throw std::runtime_error("cannot make " + keyFile + " private: " + ec.message());
    // Comes last, so a failure to restrict the .key file throws before the public half is written.
    Engine::Files::WriteFileAtomic(name + ".pub", pair.publicKeyHex + "\n");
    return pair.publicKeyHex;
}
