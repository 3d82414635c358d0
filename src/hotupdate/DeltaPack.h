#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Archive {
class ZipReader;
}

// A delta pack carries one resource version's changes against the version before it: for each changed
// file a patch against the old file (with the MD5 of both), each new file whole, and the names of the
// files that went. It is a zip archive with its manifest, "delta.json", first:
//   { "format": "hollin-delta-1",
//     "files": [ { "path": P, "patch": "patches/N", "fromMd5": M, "fromSize": S, "md5": M, "size": S },
//                { "path": P, "whole": "files/P", "md5": M, "size": S } ],
//     "removed": [ P, ... ] }
// Paths are relative to the update folder, "/" between folders, as a full pack's entries are.
namespace DeltaPack {

inline constexpr const char* kManifestName = "delta.json";
inline constexpr const char* kFormat = "hollin-delta-1";

struct FileChange {
    std::string path;
    std::string entry;  // the archive entry with the patch, or with the whole file
    bool patch = false;
    std::string fromMd5;  // patches: the old file the patch was made against
    std::uint64_t fromSize = 0;
    std::string md5;  // the file as installed
    std::uint64_t size = 0;
};

struct Manifest {
    std::vector<FileChange> files;
    std::vector<std::string> removed;
};

struct BuildSummary {
    std::size_t patched = 0, whole = 0, removed = 0, unchanged = 0;
    std::uint64_t newBytes = 0;  // the size of every changed or new file, as installed
};

// The delta pack that turns the files under fromDir into those under toDir. A changed file gets a
// patch, unless the patch would not be smaller than the file itself stored whole. level: zstd's level.
// Throws std::runtime_error naming the problem (a missing folder, a symbolic link, a name a client
// cannot install).
BuildSummary Build(const std::string& fromDir, const std::string& toDir, const std::string& outFile,
                   int level = 9);

// The manifest of a delta pack, every field checked: a known format, safe relative paths named once,
// entries that exist in the archive, 32-digit MD5s, sizes within the per-file limit. Throws
// std::runtime_error naming what is wrong.
Manifest ReadManifest(const Engine::Archive::ZipReader& zip);

}  // namespace DeltaPack
