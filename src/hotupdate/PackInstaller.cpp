#include "hotupdate/PackInstaller.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxJournalBytes = 64u << 20;

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowErrno("cannot create", path);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            ThrowErrno("cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ThrowErrno("cannot write", path);
}

// Makes `folder` a folder, replacing a file that stands where a folder is needed.
void MakeFolders(const fs::path& base, const fs::path& relative) {
    fs::path at = base;
    for (const auto& part : relative) {
        at /= part;
        std::error_code ec;
        const auto st = fs::symlink_status(at, ec);
        if (fs::is_directory(st)) continue;
        if (fs::exists(st)) fs::remove(at);
        fs::create_directory(at);
    }
}

// Moves one extracted file over whatever stands at its place.
void Place(const fs::path& from, const fs::path& updateFolder, const std::string& relative) {
    const fs::path rel(relative);
    if (rel.has_parent_path()) MakeFolders(updateFolder, rel.parent_path());
    const fs::path to = updateFolder / rel;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(to, ec))) fs::remove_all(to);
    fs::rename(from, to);
}

bool IsPackName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

PackInstaller::PackInstaller(std::string dataFolder, PackInfo pack)
    : m_dataFolder(std::move(dataFolder)), m_pack(std::move(pack)) {
    if (!m_dataFolder.empty() && m_dataFolder.back() != '/') m_dataFolder += '/';
    m_updateFolder = m_dataFolder + "update/";
    m_staging = m_updateFolder + kStagingFolder + "/";
}

PackInstaller::~PackInstaller() = default;

std::optional<std::string> PackInstaller::SafeEntryPath(std::string_view name) {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    }
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (first && part.starts_with(".hotupdate-")) return std::nullopt;
        first = false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return std::string(name);
}

void PackInstaller::WriteFileAtomically(const std::string& path, std::string_view content) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ThrowErrno("cannot create", temp);
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            ThrowErrno("cannot write", temp);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) ThrowErrno("cannot write", temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) ThrowErrno("cannot replace", path);
    SyncFolder(fs::path(path).parent_path());
}

void PackInstaller::Open() {
    const std::string packFile = m_dataFolder + m_pack.md5Lower();
    try {
        m_reader = Engine::Archive::ZipReader::OpenFile(packFile);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("not a readable pack: ") + e.what());
    }
    for (const auto& entry : m_reader->entries()) {
        if (!SafeEntryPath(entry.name))
            throw PackError("the pack entry \"" + entry.name + "\" leaves the update folder");
        if (entry.isSymlink) throw PackError("the pack entry \"" + entry.name + "\" is a symbolic link");
    }
    std::error_code ec;
    fs::remove_all(m_staging, ec);
    fs::create_directories(m_staging);
    m_next = 0;
    m_files.clear();
    m_dirs.clear();
}

std::size_t PackInstaller::entryCount() const {
    return m_reader ? m_reader->entries().size() : 0;
}

void PackInstaller::ExtractNext() {
    if (!m_reader || done()) return;
    const std::size_t index = m_next;
    const auto& entry = m_reader->entries()[index];
    const auto relative = SafeEntryPath(entry.name);
    if (!relative || entry.isSymlink)
        throw PackError("the pack entry \"" + entry.name + "\" must not be written");
    try {
        if (entry.isDirectory) {
            MakeFolders(m_staging, *relative);
            if (std::find(m_dirs.begin(), m_dirs.end(), *relative) == m_dirs.end())
                m_dirs.push_back(*relative);
        } else {
            const std::vector<std::uint8_t> bytes = m_reader->Read(index, kMaxEntryBytes);
            const fs::path rel(*relative);
            if (rel.has_parent_path()) MakeFolders(m_staging, rel.parent_path());
            WriteAll(m_staging + *relative, bytes.data(), bytes.size());
            if (std::find(m_files.begin(), m_files.end(), *relative) == m_files.end())
                m_files.push_back(*relative);
        }
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(e.what());
    } catch (const fs::filesystem_error& e) {
        throw PackError(std::string("cannot extract \"") + entry.name + "\": " + e.what());
    }
    ++m_next;
}

void PackInstaller::Commit(const std::function<void(const std::string&)>& raiseVersion) {
    m_reader.reset();
    nlohmann::json journal = {
        {"resVersion", m_pack.resVersion}, {"pack", m_pack.md5Lower()}, {"files", m_files}, {"dirs", m_dirs}};
    const std::string journalFile = m_updateFolder + kJournalFile;
    WriteFileAtomically(journalFile, journal.dump());
    if (s_afterMoveForTesting) s_afterMoveForTesting(0);
    const fs::path update(m_updateFolder);
    for (const std::string& dir : m_dirs)
        MakeFolders(update, dir);
    std::size_t moved = 0;
    for (const std::string& file : m_files) {
        Place(m_staging + file, update, file);
        ++moved;
        if (s_afterMoveForTesting) s_afterMoveForTesting(moved);
    }
    raiseVersion(m_pack.resVersion);
    fs::remove(journalFile);
    SyncFolder(update);
    std::error_code ec;
    fs::remove_all(m_staging, ec);
}

void PackInstaller::Discard() {
    m_reader.reset();
    std::error_code ec;
    // Once the journal is written the move is finished by Recover, never undone.
    if (!fs::exists(m_updateFolder + kJournalFile, ec)) fs::remove_all(m_staging, ec);
    m_files.clear();
    m_dirs.clear();
    m_next = 0;
}

void PackInstaller::Recover(const std::string& dataFolder) {
    std::string data = dataFolder;
    if (!data.empty() && data.back() != '/') data += '/';
    const fs::path update = data + "update/";
    const fs::path staging = update / kStagingFolder;
    const fs::path journalFile = update / kJournalFile;
    std::error_code ec;
    if (fs::exists(journalFile, ec)) {
        nlohmann::json journal;
        bool usable = false;
        if (fs::file_size(journalFile, ec) <= kMaxJournalBytes && !ec) {
            std::ifstream in(journalFile, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            journal = nlohmann::json::parse(text.str(), nullptr, false);
            usable = journal.is_object() && journal.contains("resVersion") &&
                     journal["resVersion"].is_string() &&
                     VersionMgr::IsValidVersion(journal["resVersion"].get<std::string>()) &&
                     journal.contains("files") && journal["files"].is_array() && journal.contains("dirs") &&
                     journal["dirs"].is_array();
        }
        if (!usable) {
            GameLogger::LogError("discarding an unreadable install journal: " + journalFile.string());
        } else {
            const std::string resVersion = journal["resVersion"].get<std::string>();
            GameLogger::Log("completing the interrupted install of resources " + resVersion);
            for (const auto& d : journal["dirs"]) {
                if (!d.is_string()) continue;
                if (auto rel = SafeEntryPath(d.get<std::string>())) MakeFolders(update, *rel);
            }
            for (const auto& f : journal["files"]) {
                if (!f.is_string()) continue;
                const auto rel = SafeEntryPath(f.get<std::string>());
                if (!rel) continue;
                const fs::path from = staging / *rel;
                if (fs::is_regular_file(fs::symlink_status(from, ec))) Place(from, update, *rel);
            }
            const fs::path versionFile = update / "version.txt";
            std::string cached;
            if (fs::is_regular_file(versionFile, ec)) {
                std::ifstream in(versionFile, std::ios::binary);
                cached.assign(256, '\0');
                in.read(cached.data(), static_cast<std::streamsize>(cached.size()));
                cached.resize(static_cast<std::size_t>(in.gcount()));
            }
            if (!VersionMgr::IsValidVersion(cached) || VersionMgr::CompareVersion(cached, resVersion) == -1)
                WriteFileAtomically(versionFile.string(), resVersion);
            if (journal.contains("pack") && journal["pack"].is_string()) {
                const std::string pack = journal["pack"].get<std::string>();
                if (IsPackName(pack)) fs::remove(data + pack, ec);
            }
        }
        fs::remove(journalFile, ec);
        SyncFolder(update);
    }
    fs::remove_all(staging, ec);
    fs::remove(update / "version.txt.tmp", ec);
}
