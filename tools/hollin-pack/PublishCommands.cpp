// hollin-pack pack, publish and keygen: the pack archives of the hot update, the update list naming
// them, and the key pair that signs the list.
// Usage errors and refused input exit 2 through Main; a failure to build or publish exits 1.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "engine/archive/Zip.h"
#include "engine/crypto/Ed25519.h"
#include "engine/fs/Files.h"
#include "engine/http/Http.h"
#include "hollin-pack/Commands.h"
#include "hotupdate/DeltaPack.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/Publishing.h"

namespace Pack {

namespace {

namespace fs = std::filesystem;

// Whether anything under the folder could go into a pack (symbolic links count: the pack refuses them
// by name).
bool HoldsFiles(const std::string& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (fs::is_regular_file(status) || fs::is_symlink(status)) return true;
    }
    return ec.value() != 0;  // an unreadable folder is for the pack builder to report
}

// The client fetches a pack address with a scheme as it stands (http or https only) and resolves one
// without a scheme against the update server.
void CheckPackUrl(const std::string& url) {
    if (url.empty()) throw PackError("--url needs the pack's address");
    if (url.find("://") == std::string::npos) return;
    try {
        Engine::CheckHttpUrl(url);
    } catch (const Engine::HttpUrlError& e) {
        throw PackError("--url " + url + ": a client cannot download from this address: " + e.what());
    }
}

// The client opens the pack with the same archive reader and reads every entry out of it.
void CheckPackReadable(const std::string& pack) {
    try {
        const auto reader = Engine::Archive::ZipReader::OpenFile(pack);
        for (std::size_t i = 0; i < reader->entries().size(); ++i) {
            if (!reader->entries()[i].isDirectory) reader->Read(i, PackInstaller::kMaxEntryBytes);
        }
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError("a client cannot unpack " + pack + ": " + e.what());
    }
}

// The key is read before the list changes, so a bad key leaves the list as it was.
void CheckSigningKey(const std::string& keyFile) {
    std::string key;
    try {
        key = Engine::Files::ReadFile(keyFile, 4096);
    } catch (const std::exception& e) {
        throw PackError("--sign " + keyFile + ": " + e.what());
    }
    try {
        (void)Engine::Ed25519::PublicKeyOf(key);
    } catch (const std::invalid_argument&) {
        throw PackError("--sign " + keyFile +
                        ": not an Ed25519 private key (64 hexadecimal digits; hollin-pack keygen makes one)");
    }
}

}  // namespace

int RunKeygen(std::vector<std::string>& args) {
    const Options o(args, {{"--out"}});
    const std::string name = o.Get("--out");
    std::string publicKey;
    try {
        PrepareOutput(name);
        publicKey = Publishing::MakeKeyPair(name);
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    std::printf("%s.key: the signing key (keep it secret, off the update server)\n", name.c_str());
    std::printf("%s.pub: %s\n", name.c_str(), publicKey.c_str());
    std::printf(
        "a package that checks lists signed with it has in its settings.json:\n"
        "  \"UpdateListPublicKey\": \"%s\"\n",
        publicKey.c_str());
    return 0;
}

int RunPack(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}});
    const std::string src = o.Get("--src"), out = o.Get("--out");
    std::error_code ec;
    if (fs::is_directory(src, ec) && !HoldsFiles(src)) CheckNotEmpty(src, 0);
    try {
        const std::size_t n = Publishing::BuildPack(src, out);
        std::printf("%s: %zu %s\n", out.c_str(), n, n == 1 ? "file" : "files");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-pack pack: %s\n", e.what());
        return 1;
    }
}

int RunPublish(std::vector<std::string>& args) {
    const Options o(args, {{"--list"},
                           {"--app-version"},
                           {"--res-version"},
                           {"--pack"},
                           {"--url"},
                           {"--app-url"},
                           {"--sign"},
                           {"--delta-from"},
                           {"--delta"},
                           {"--delta-url"}});
    const std::string list = o.Get("--list"), appVersion = o.Get("--app-version"),
                      resVersion = o.Get("--res-version"), pack = o.Get("--pack"), url = o.Get("--url");
    std::optional<std::string> appUrl;
    if (o.Has("--app-url")) appUrl = o.Get("--app-url");
    CheckVersion("--app-version", appVersion);
    CheckVersion("--res-version", resVersion);
    CheckPackUrl(url);
    std::error_code ec;
    if (fs::is_regular_file(pack, ec)) CheckPackReadable(pack);
    if (o.Has("--sign")) CheckSigningKey(o.Get("--sign"));
    std::optional<Publishing::Delta> delta;
    if (o.Has("--delta-from") || o.Has("--delta") || o.Has("--delta-url")) {
        if (!o.Has("--delta-from") || !o.Has("--delta") || !o.Has("--delta-url"))
            throw PackError("a delta needs --delta-from RES_VERSION, --delta DELTA.zip and --delta-url URL");
        delta = Publishing::Delta{o.Get("--delta-from"), o.Get("--delta"), o.Get("--delta-url")};
        CheckVersion("--delta-from", delta->from);
        CheckPackUrl(delta->url);
        // A client reads the delta's manifest before it takes anything from it.
        try {
            const auto zip = Engine::Archive::ZipReader::OpenFile(delta->file);
            (void)DeltaPack::ReadManifest(*zip);
        } catch (const std::exception& e) {
            throw PackError("--delta " + delta->file + ": not a delta pack a client can read: " + e.what());
        }
    }
    try {
        const auto r = Publishing::Publish(list, appVersion, resVersion, pack, url, appUrl, delta);
        std::printf("%s: %s pack %s for app %s (md5 %s, %d bytes)\n", list.c_str(),
                    r.replaced ? "replaced" : "added", resVersion.c_str(), appVersion.c_str(), r.md5.c_str(),
                    r.size);
        if (delta)
            std::printf("%s: the delta from %s beside it (md5 %s, %d bytes, %.1f%% of the pack)\n",
                        list.c_str(), delta->from.c_str(), r.deltaMd5.c_str(), r.deltaSize,
                        r.size ? 100.0 * r.deltaSize / r.size : 0.0);
        const std::string signature = Publishing::SignatureFile(list);
        if (o.Has("--sign")) {
            const std::string publicKey = Publishing::SignList(list, o.Get("--sign"));
            std::printf("%s: signed (public key %s)\n", signature.c_str(), publicKey.c_str());
        } else if (std::error_code ec; fs::remove(signature, ec)) {
            // The list changed, so the old signature cannot match it: clients that check would refuse.
            std::printf("%s: removed, it signed the list before this change (sign again with --sign)\n",
                        signature.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-pack publish: %s\n", e.what());
        return 1;
    }
}

}  // namespace Pack
