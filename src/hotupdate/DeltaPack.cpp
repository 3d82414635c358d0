/*
 * Turns the difference between two folders into one zip archive and reads such an archive's
 * manifest back. Build walks the new folder by relative name, puts each file down as unchanged,
 * patched or whole, then walks the old folder for names that went. Contents wait in memory until
 * both walks are over, because the manifest is the first entry and is complete only then.
 * ReadManifest takes nothing in the JSON for granted: the first field that fails a check ends the
 * call with an exception, so a caller gets a fully checked Manifest or none.
 */
#include "hotupdate/DeltaPack.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/crypto/Md5.h"
#include "engine/fs/Files.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/Publishing.h"

namespace DeltaPack {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The files of a folder by relative path, as a full pack of it would hold them.
std::map<std::string, fs::path> FilesUnder(const std::string& dir) {
    // The map is ordered by name, so the manifest's order follows the names and not the order in
    // which the folder was read.
    std::map<std::string, fs::path> files;
    for (auto& [name, path] : Publishing::PackFiles(dir))
        files.emplace(std::move(name), std::move(path));
    return files;
}

Bytes Read(const fs::path& file) {
    // The cap is one byte above the limit, so a file that is too large can still show a size over
    // kMaxDeltaFileBytes to the check in Build.
    const std::string text =
        Engine::Files::ReadFile(file.string(), static_cast<std::size_t>(Hollin::kMaxDeltaFileBytes) + 1);
    return {text.begin(), text.end()};
}

std::string Md5Of(const Bytes& b) {
    return Engine::Md5::Hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

bool IsMd5(const std::string& s) {
    // Upper-case digits are refused, so digests can later be compared as plain strings.
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

BuildSummary Build(const std::string& fromDir, const std::string& toDir, const std::string& outFile,
                   int level) {
    const auto from = FilesUnder(fromDir);
    const auto to = FilesUnder(toDir);
    BuildSummary summary;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    nlohmann::ordered_json removed = nlohmann::ordered_json::array();
    Engine::Archive::ZipWriter writer;
    // Holds every patch and whole file until the manifest is written; memory use therefore grows
    // with the total size of the changes.
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& [name, path] : to) {
        Bytes now = Read(path);
        if (now.size() > Hollin::kMaxDeltaFileBytes)
            throw std::runtime_error(path.string() + " is larger than a delta pack's file may be");
        const auto old = from.find(name);
        // Stays empty for a new file. Whether there was an old file is decided by the iterator,
        // not by this being empty, since an old file may have 0 bytes.
        Bytes before;
        if (old != from.end()) {
            before = Read(old->second);
            if (before.size() > Hollin::kMaxDeltaFileBytes)
                throw std::runtime_error(old->second.string() + " is larger than a delta pack's file may be");
            // Compared byte for byte. An unchanged file is left out of the manifest altogether, so
            // its absence there means "keep what you have".
            if (before == now) {
                ++summary.unchanged;
                continue;
            }
        }
        // Counted before the choice between patch and whole, so the sum is the installed size and
        // not what the archive holds.
        summary.newBytes += now.size();
        nlohmann::ordered_json file = {{"path", name}};
        if (old != from.end()) {
            // The patch is kept only if strictly smaller: a 500-byte file with a 500-byte patch
            // goes in whole, and so does a file that is now empty, as no patch is shorter than 0
            // bytes.
            Bytes patch = Hollin::MakeDeltaPatch(before, now, level);
            // A patch is worth it only when it is smaller than the file would be stored whole; zstd at
            // the same level without the old file is what "whole" would cost at best.
            if (patch.size() < now.size()) {
                // The number is the count of patches kept so far, so the entries run "patches/0",
                // "patches/1" and on without gaps; a patch that was made and dropped uses up no
                // number.
                const std::string entry = "patches/" + std::to_string(summary.patched);
                file["patch"] = entry;
                file["fromMd5"] = Md5Of(before);
                file["fromSize"] = before.size();
                file["md5"] = Md5Of(now);
                file["size"] = now.size();
                entries.emplace_back(entry, std::move(patch));
                files.push_back(std::move(file));
                ++summary.patched;
                continue;
            }
        }
        const std::string entry = "files/" + name;
        file["whole"] = entry;
        // The digest and the size have to be taken before the bytes are moved into entries below,
        // which leaves this vector without them.
        file["md5"] = Md5Of(now);
        file["size"] = now.size();
        files.push_back(std::move(file));
        entries.emplace_back(entry, std::move(now));
        ++summary.whole;
    }
    // A renamed file has no link to its old name here: the old name is listed as removed and the
    // new one is stored whole.
    for (const auto& [name, path] : from) {
        if (to.contains(name)) continue;
        removed.push_back(name);
        ++summary.removed;
    }
    const nlohmann::ordered_json manifest = {{"format", kFormat}, {"files", files}, {"removed", removed}};
    writer.Add(kManifestName, manifest.dump(2) + "\n");
    for (auto& [entry, bytes] : entries) {
        // Patches are zstd frames already; whole files are deflated as in a full pack.
        const bool compress = entry.rfind("patches/", 0) != 0;
        writer.Add(entry, std::move(bytes), compress);
    }
    // A bare file name has an empty parent path, and then there is no folder to make.
    if (const fs::path parent = fs::path(outFile).parent_path(); !parent.empty())
        fs::create_directories(parent);
    writer.Save(outFile);
    return summary;
}

Manifest ReadManifest(const Engine::Archive::ZipReader& zip) {
    const auto text = zip.Read(kManifestName, 16u << 20);
    if (!text) throw std::runtime_error(std::string("the delta pack has no ") + kManifestName);
    // With exceptions turned off, broken JSON comes back as a discarded value, so it is reported
    // with the manifest's name like the other errors.
    nlohmann::json j = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw std::runtime_error(std::string(kManifestName) + " is not a JSON object");
    if (!j.contains("format") || j["format"] != kFormat)
        throw std::runtime_error(std::string(kManifestName) + ": not the format " + kFormat);
    if (!j.contains("files") || !j["files"].is_array() || !j.contains("removed") || !j["removed"].is_array())
        throw std::runtime_error(std::string(kManifestName) + " needs the arrays \"files\" and \"removed\"");
    Manifest m;
    // Shared by "files" and "removed": a path may stand once in the two lists together, so no file
    // can be both changed and removed.
    std::set<std::string> seen;
    auto checkPath = [&](const nlohmann::json& v, const std::string& where) {
        if (!v.is_string()) throw std::runtime_error(where + ": the path is not a string");
        const std::string path = v.get<std::string>();
        if (!PackInstaller::SafeEntryPath(path) || PackInstaller::IsReservedName(path))
            throw std::runtime_error(where + ": \"" + path + "\" is not a path a client may install");
        if (!seen.insert(path).second) throw std::runtime_error(where + ": \"" + path + "\" is named twice");
        return path;
    };
    auto size = [&](const nlohmann::json& f, const char* key, const std::string& where) {
        // Negative numbers, fractions and numbers in quotes all fail here, so the conversion to 64
        // bits below cannot change the value.
        if (!f.contains(key) || !f[key].is_number_unsigned())
            throw std::runtime_error(where + ": \"" + key + "\" is not a size");
        const std::uint64_t n = f[key].get<std::uint64_t>();
        if (n > Hollin::kMaxDeltaFileBytes)
            throw std::runtime_error(where + ": \"" + key + "\" is over the limit");
        return n;
    };
    auto md5 = [&](const nlohmann::json& f, const char* key, const std::string& where) {
        if (!f.contains(key) || !f[key].is_string() || !IsMd5(f[key].get<std::string>()))
            throw std::runtime_error(where + ": \"" + key +
                                     "\" is not an MD5 (32 lower-case hexadecimal digits)");
        return f[key].get<std::string>();
    };
    for (std::size_t i = 0; i < j["files"].size(); ++i) {
        const nlohmann::json& f = j["files"][i];
        const std::string where = std::string(kManifestName) + " files[" + std::to_string(i) + "]";
        if (!f.is_object()) throw std::runtime_error(where + " is not an object");
        FileChange c;
        // A missing path becomes a JSON null, which checkPath refuses as not being a string.
        c.path = checkPath(f.value("path", nlohmann::json()), where);
        // The presence of "patch" decides, whatever its type. With both keys present "whole" is
        // ignored, and a "patch" that is no string is an error rather than a reason to fall back.
        c.patch = f.contains("patch");
        const char* entryKey = c.patch ? "patch" : "whole";
        if (!f.contains(entryKey) || !f[entryKey].is_string())
            throw std::runtime_error(where + ": needs \"patch\" or \"whole\", the archive entry");
        c.entry = f[entryKey].get<std::string>();
        // Only the entry's existence is checked; its contents are neither read nor compared with
        // the digest here.
        if (!zip.Find(c.entry))
            throw std::runtime_error(where + ": the archive has no entry \"" + c.entry + "\"");
        c.md5 = md5(f, "md5", where);
        c.size = size(f, "size", where);
        // A whole file needs no old version, so fromMd5 and fromSize keep their defaults.
        if (c.patch) {
            c.fromMd5 = md5(f, "fromMd5", where);
            c.fromSize = size(f, "fromSize", where);
        }
        m.files.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < j["removed"].size(); ++i)
        m.removed.push_back(
            checkPath(j["removed"][i], std::string(kManifestName) + " removed[" + std::to_string(i) + "]"));
    return m;
}

}  // namespace DeltaPack
