#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Errors.h"

namespace Engine::Archive {

// A zip file that cannot be opened, read or written; the text names the file or entry and the reason.
class ArchiveError : public Engine::Error {
public:
    explicit ArchiveError(const std::string& message) : Engine::Error("archive", message) {}
};

// The most one entry may expand to when read, unless the caller asks for another limit. Entries are
// read whole into memory, so a damaged or hostile size field must not decide the allocation.
inline constexpr std::uint64_t kDefaultMaxEntryBytes = 256ull << 20;
// Archive files up to this size are read into memory when opened; larger ones are read in place.
inline constexpr std::uint64_t kInMemoryLimit = 64ull << 20;

struct ZipEntry {
    std::string name;
    std::uint64_t size = 0;            // expanded size, as the archive states it
    std::uint64_t compressedSize = 0;  // stored size
    bool isDirectory = false;          // the name ends in "/"
    bool isSymlink = false;            // a Unix symbolic link (its data is the link's target)
};

// Whether a name may be used as an entry name that is later turned into a path: relative, "/" as the
// only separator, no empty, "." or ".." segment, no backslash and no control character.
bool IsSafeEntryName(std::string_view name);

// Reads a zip archive from a file or from bytes in memory. The entry list is read once at opening,
// in the archive's own order. A reader is used from one thread at a time.
class ZipReader {
public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Throws ArchiveError when the file is missing or is not a well-formed zip archive.
    static std::unique_ptr<ZipReader> OpenFile(const std::string& path);
    static std::unique_ptr<ZipReader> OpenMemory(std::vector<std::uint8_t> bytes,
                                                 std::string label = "memory");

    // What the errors call the archive: its path, or the label given for a memory archive.
    const std::string& label() const { return m_label; }
    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // The position in entries() of the first entry with exactly this name.
    std::optional<std::size_t> Find(std::string_view name) const;

    // The expanded bytes of an entry. Throws ArchiveError when the entry is larger than maxBytes, when
    // its data is damaged (checksum, short data), or when the index is out of range.
    std::vector<std::uint8_t> Read(std::size_t index, std::uint64_t maxBytes = kDefaultMaxEntryBytes) const;
    // The same by name; nothing when no entry has the name.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name,
                                                  std::uint64_t maxBytes = kDefaultMaxEntryBytes) const;

private:
    struct Handle;
    ZipReader(std::unique_ptr<Handle> handle, std::string label);
    void LoadEntries();

    std::unique_ptr<Handle> m_handle;
    std::string m_label;
    std::vector<ZipEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;  // name -> first entry with it
    mutable std::mutex m_mutex;
};

// Builds a zip archive whose bytes depend only on what was added: entries in the order added, one fixed
// timestamp, fixed attributes and a fixed compression level.
class ZipWriter {
public:
    // Throws ArchiveError for a name IsSafeEntryName refuses or one already added.
    void Add(std::string name, std::vector<std::uint8_t> bytes, bool compress = true);
    void Add(std::string name, std::string_view text, bool compress = true);
    std::size_t size() const { return m_entries.size(); }

    // Writes the archive to a new file beside `path` and moves it into place, so a failed write leaves
    // any earlier file untouched. Throws ArchiveError naming the path and the reason.
    void Save(const std::string& path) const;
    // The archive's bytes.
    std::vector<std::uint8_t> ToBytes() const;

private:
    struct Pending {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool compress;
    };
    std::vector<Pending> m_entries;
};

}  // namespace Engine::Archive
