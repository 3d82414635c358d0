/*
 * Installs a resource pack so that an interruption at any point can be completed later. Open
 * checks the archive and empties a staging folder, ExtractNext writes one entry per call into it,
 * and Commit moves the result into the update folder and raises the version. A journal file on
 * disk marks the time between the start of the move and its end. While it exists, staging must be
 * kept, and Recover uses both to finish the move, from Open or on its own.
 */
#include "hotupdate/PackInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/fs/Files.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace fs = std::filesystem;
using Engine::Files::FileError;

namespace {

constexpr std::size_t kMaxJournalBytes = 64u << 20;
constexpr const char* kVersionFile = "version.txt";

// A path that does not exist is no error here, so callers need not test for it first.
void RemoveAll(const fs::path& at) {
    std::error_code ec;
    fs::remove_all(at, ec);
    if (ec) throw FileError("cannot remove", at.string(), ec.value());
}

// Makes `relative` a folder under `base`, replacing a file that stands where a folder is needed.
void MakeFolders(const fs::path& base, const fs::path& relative) {
    fs::path at = base;
    for (const auto& part : relative) {
        at /= part;
        std::error_code ec;
        // The status is that of the link itself, so a symbolic link to a folder does not pass as a
        // folder. It is removed and a real folder made, which keeps later writes under the base.
        const auto st = fs::symlink_status(at, ec);
        if (fs::is_directory(st)) continue;
        if (fs::exists(st) && ::unlink(at.c_str()) != 0) throw FileError("cannot remove", at.string(), errno);
        if (::mkdir(at.c_str(), 0755) != 0) throw FileError("cannot create the folder", at.string(), errno);
    }
}

// Moves one extracted file over whatever stands at its place.
void Place(const fs::path& from, const fs::path& updateFolder, const std::string& relative) {
    const fs::path rel(relative);
    if (rel.has_parent_path()) MakeFolders(updateFolder, rel.parent_path());
    const fs::path to = updateFolder / rel;
    std::error_code ec;
    // A rename cannot put a file over a folder, so a folder in the way is removed with its
    // content. A symbolic link is left for the rename, which replaces the link and not its target.
    if (fs::is_directory(fs::symlink_status(to, ec))) RemoveAll(to);
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("cannot move a file to", to.string(), errno);
}

// Puts the folders that received the given files (relative to `base`) on the disk, each once.
void SyncFoldersOf(const fs::path& base, const std::vector<std::string>& files) {
    // The base is included even when no file lies directly in it. A set drops repeats: "a/x" and
    // "a/y" lead to one sync of "a".
    std::set<std::string> folders{base.string()};
    for (const std::string& file : files)
        if (const fs::path parent = fs::path(file).parent_path(); !parent.empty())
            folders.insert((base / parent).string());
    for (const std::string& folder : folders)
        Engine::Files::SyncFolder(folder);
}

// Recover appends a name read from the journal to the data folder and deletes that file.
// Restricting it to 32 hexadecimal digits rules out separators and dots.
bool IsPackName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

// Only derives the paths and touches nothing on disk: "data" becomes "data/", the update folder
// "data/update/", with staging inside it. Later code joins names to these strings directly, so the
// closing slashes matter.
PackInstaller::PackInstaller(std::string dataFolder, PackInfo pack)
    : m_dataFolder(std::move(dataFolder)), m_pack(std::move(pack)) {
    if (!m_dataFolder.empty() && m_dataFolder.back() != '/') m_dataFolder += '/';
    m_updateFolder = m_dataFolder + "update/";
    m_staging = m_updateFolder + kStagingFolder + "/";
}

PackInstaller::~PackInstaller() = default;

// Turns an archive name into a path relative to the update folder, or returns nothing when it must
// not be written. One closing slash, the mark of a folder, is dropped: "a/b/" gives "a/b".
// Absolute paths, drive letters, backslashes and control characters are refused.
std::optional<std::string> PackInstaller::SafeEntryPath(std::string_view name) {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    // Read as unsigned, so bytes from 0x80 up, as in UTF-8 names, are not taken for control
    // characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // Checks each part between slashes: "a//b" fails on its empty part and "a/../b" on the
        // dots, while "a/..b" passes because the part is not exactly two dots.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (IsReservedName(name)) return std::nullopt;
    return std::string(name);
}

// Guards the names that the installer and Recover use themselves, so a pack cannot overwrite the
// recorded version. The comparison ignores ASCII case, so "VERSION.TXT" is reserved too;
// "sub/version.txt" is not, as only the top-level file has a meaning.
bool PackInstaller::IsReservedName(std::string_view relative) {
    auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        return out;
    };
    if (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    const std::string first = lower(relative.substr(0, relative.find('/')));
    if (first.starts_with(".hotupdate-")) return true;
    const std::string whole = lower(relative);
    return whole == kVersionFile || whole == std::string(kVersionFile) + ".tmp";
}

void PackInstaller::Open() {
    // A journal left by an earlier Commit names files in staging: they are moved into place before
    // staging is emptied for this pack.
    std::error_code ec;
    // This pack's own digest is passed along because Recover deletes the archive of the install it
    // completes. If that is the same pack, its file is still needed just below.
    if (fs::exists(m_updateFolder + kJournalFile, ec) && !Recover(m_dataFolder, m_pack.md5Lower()))
        throw PackError("an earlier install cannot be completed (the log says why)");
    const std::string packFile = m_dataFolder + m_pack.md5Lower();
    try {
        m_reader = Engine::Archive::ZipReader::OpenFile(packFile);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("not a readable pack: ") + e.what());
    }
    // The names of all entries are checked before anything is written, so one bad entry refuses
    // the whole pack while staging and the update folder are still untouched by it.
    for (const auto& entry : m_reader->entries()) {
        if (!SafeEntryPath(entry.name)) {
            if (IsReservedName(entry.name))
                throw PackError("the pack entry \"" + entry.name +
                                "\" has a name the installer keeps for its own files");
            throw PackError("the pack entry \"" + entry.name + "\" leaves the update folder");
        }
        if (entry.isSymlink) throw PackError("the pack entry \"" + entry.name + "\" is a symbolic link");
    }
    try {
        // Files of an earlier, abandoned extraction must not mix with this pack.
        RemoveAll(m_staging);
        fs::create_directories(m_staging, ec);
        if (ec) throw FileError("cannot create the folder", m_staging, ec.value());
    } catch (const FileError& e) {
        throw PackError(e.what());
    }
    m_next = 0;
    m_files.clear();
    m_dirs.clear();
}

// Zero before Open has read the archive and again after Commit or Discard has released it, so a
// caller that needs the total takes it in between.
std::size_t PackInstaller::entryCount() const {
    return m_reader ? m_reader->entries().size() : 0;
}

// Writes the next entry into staging and counts it only after success. Without an open archive, or
// when all entries are out, it does nothing.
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
            // The size limit applies to each entry, whose content is held in memory as a whole
            // before it is written.
            const std::vector<std::uint8_t> bytes = m_reader->Read(index, kMaxEntryBytes);
            const fs::path rel(*relative);
            if (rel.has_parent_path()) MakeFolders(m_staging, rel.parent_path());
            const fs::path to = m_staging + *relative;
            std::error_code ec;
            // An earlier entry of the same pack may have made a folder where this file belongs;
            // the later entry wins.
            if (fs::is_directory(fs::symlink_status(to, ec))) RemoveAll(to);
            Engine::Files::FileWriter out(to.string());
            out.Write(bytes.data(), bytes.size());
            // Commit renames this file into place and then raises the version durably; without the
            // bytes on the disk first, a power cut could keep the new name and version over an empty file.
            out.Sync();
            out.Close();
            // An archive may hold a name twice. The later content replaces the earlier in staging,
            // but the name is listed once, because a second move in Commit would find no file and
            // fail.
            if (std::find(m_files.begin(), m_files.end(), *relative) == m_files.end())
                m_files.push_back(*relative);
        }
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(e.what());
    } catch (const std::exception& e) {
        throw PackError(std::string("cannot extract \"") + entry.name + "\": " + e.what());
    }
    ++m_next;
}

// The order carries the guarantee: journal, folders and files, sync, version, removal of the
// journal. An interruption before the journal leaves the update folder as it was, and one after it
// is completed by Recover. Call it when every entry has been extracted.
void PackInstaller::Commit(const std::function<void(const std::string&)>& raiseVersion) {
    m_reader.reset();
    const nlohmann::json journal = {
        {"resVersion", m_pack.resVersion}, {"pack", m_pack.md5Lower()}, {"files", m_files}, {"dirs", m_dirs}};
    const std::string journalFile = m_updateFolder + kJournalFile;
    const fs::path update(m_updateFolder);
    try {
        // From here on the install goes forward. Every file in staging was synced before, so the
        // journal names complete files. If this write fails, no file has been moved yet.
        Engine::Files::WriteFileAtomic(journalFile, journal.dump());
    } catch (const FileError& e) {
        throw PackError(std::string("cannot start the move: ") + e.what());
    }
    // The hook sees 0 between the journal and the first move, then the number of files moved so
    // far, which lets a test interrupt at each point.
    if (s_afterMoveForTests) s_afterMoveForTests(0);
    try {
        // Folder entries are made on their own, since a folder without files would not arise from
        // moving files.
        for (const std::string& dir : m_dirs)
            MakeFolders(update, dir);
        std::size_t moved = 0;
        for (const std::string& file : m_files) {
            Place(m_staging + file, update, file);
            ++moved;
            if (s_afterMoveForTests) s_afterMoveForTests(moved);
        }
        // The renames have to be on the disk before the version is raised, or a power cut could
        // keep the new version without its files.
        SyncFoldersOf(update, m_files);
    } catch (const FileError& e) {
        throw PackError("the move into the update folder stopped (it is completed by the next attempt): " +
                        std::string(e.what()));
    }
    // If this throws, the journal is still there, and Recover can raise the version itself.
    raiseVersion(m_pack.resVersion);
    std::error_code ec;
    // An error is ignored: a journal left behind makes Recover run again, which skips files no
    // longer in staging and does not lower the version.
    fs::remove(journalFile, ec);
    try {
        Engine::Files::SyncFolder(m_updateFolder);
    } catch (const FileError& e) {
        // Only a warning, because files and version are already in place at this point.
        GameLogger::LogWarning(e.what());
    }
    fs::remove_all(m_staging, ec);
}

// Asks the disk and not this object, so it also tells of a move that an earlier run began.
bool PackInstaller::pending() const {
    std::error_code ec;
    return fs::exists(m_updateFolder + kJournalFile, ec);
}

// Gives up the pack after a failure. Callers ask pending() afterwards to learn whether the archive
// may be deleted.
void PackInstaller::Discard() {
    m_reader.reset();
    std::error_code ec;
    // Once the journal is written the move is finished by Recover, never undone.
    if (!fs::exists(m_updateFolder + kJournalFile, ec)) fs::remove_all(m_staging, ec);
    m_files.clear();
    m_dirs.clear();
    m_next = 0;
}

namespace {

// The journal's content when it is one this installer wrote, or nothing.
std::optional<nlohmann::json> ReadJournal(const fs::path& file) {
    // Reads one byte more than the limit, so a journal that is too large shows by its size and is
    // not parsed in a cut form.
    const std::string text = Engine::Files::ReadFile(file.string(), kMaxJournalBytes + 1);
    if (text.size() > kMaxJournalBytes) return std::nullopt;
    // Parsing without exceptions yields a discarded value for broken text, which fails the object
    // test. Each contains() comes before the access, because indexing a missing key here would
    // insert it.
    nlohmann::json journal = nlohmann::json::parse(text, nullptr, false);
    const bool usable =
        journal.is_object() && journal.contains("resVersion") && journal["resVersion"].is_string() &&
        VersionMgr::IsValidVersion(journal["resVersion"].get<std::string>()) && journal.contains("files") &&
        journal["files"].is_array() && journal.contains("dirs") && journal["dirs"].is_array();
    if (!usable) return std::nullopt;
    return journal;
}

}  // namespace

bool PackInstaller::Recover(const std::string& dataFolder) {
    // An empty name to keep matches no pack name, so the archive of the completed install is
    // deleted.
    return Recover(dataFolder, {});
}

// Finishes a move that a journal describes, then clears staging. Returns true when nothing is left
// to do, also when there was no journal, and false when the move could not be completed. Calling
// it repeatedly is fine, as files already moved are skipped.
bool PackInstaller::Recover(const std::string& dataFolder, std::string_view keepPack) {
    std::string data = dataFolder;
    if (!data.empty() && data.back() != '/') data += '/';
    const fs::path update = data + "update/";
    const fs::path staging = update / kStagingFolder;
    const fs::path journalFile = update / kJournalFile;
    std::error_code ec;
    if (fs::exists(journalFile, ec)) {
        std::string resVersion = "?";
        try {
            const std::optional<nlohmann::json> journal = ReadJournal(journalFile);
            // Without a usable journal the content of staging cannot be placed, so both are
            // removed and the recorded version stays, which lets the pack be fetched again.
            if (!journal) {
                GameLogger::LogError("discarding an unreadable install journal: " + journalFile.string());
            } else {
                resVersion = (*journal)["resVersion"].get<std::string>();
                GameLogger::Log("completing the interrupted install of resources " + resVersion);
                for (const auto& d : (*journal)["dirs"]) {
                    if (!d.is_string()) continue;
                    // Paths from the journal pass the same check as archive names; one that fails
                    // is skipped without stopping the rest.
                    if (auto rel = SafeEntryPath(d.get<std::string>())) MakeFolders(update, *rel);
                }
                std::vector<std::string> placed;
                for (const auto& f : (*journal)["files"]) {
                    if (!f.is_string()) continue;
                    const auto rel = SafeEntryPath(f.get<std::string>());
                    if (!rel) continue;
                    const fs::path from = staging / *rel;
                    // A file no longer in staging was moved before the interruption.
                    if (!fs::is_regular_file(fs::symlink_status(from, ec))) continue;
                    if (s_beforeRecoveredMoveForTests) s_beforeRecoveredMoveForTests(*rel);
                    Place(from, update, *rel);
                    placed.push_back(*rel);
                }
                // As in Commit, the moved files are made durable before the version is written.
                SyncFoldersOf(update, placed);
                const fs::path versionFile = update / kVersionFile;
                std::string cached;
                if (fs::is_regular_file(versionFile, ec))
                    cached = Engine::Files::ReadFile(versionFile.string(), 256);
                if (!VersionMgr::IsValidVersion(cached) ||
                    VersionMgr::CompareVersion(cached, resVersion) == -1)
                    Engine::Files::WriteFileAtomic(versionFile.string(), resVersion);
                if (journal->contains("pack") && (*journal)["pack"].is_string()) {
                    const std::string pack = (*journal)["pack"].get<std::string>();
                    if (IsPackName(pack) && pack != keepPack) fs::remove(data + pack, ec);
                }
            }
            // A journal that is already gone is accepted. One that cannot be removed counts as
            // failure, and staging is then kept with it.
            if (!fs::remove(journalFile, ec) && ec)
                throw FileError("cannot remove", journalFile.string(), ec.value());
            Engine::Files::SyncFolder(update);
        } catch (const std::exception& e) {
            // The journal and staging stay: the next start or update finishes the move.
            GameLogger::LogError("cannot complete the interrupted install of resources " + resVersion +
                                 ", the next start or update tries again: " + e.what());
            return false;
        }
    }
    // Reached only when no journal is left, so nothing in staging is still waiting to be moved.
    // Errors are ignored, since Open empties the folder again before use.
    fs::remove_all(staging, ec);
    // Temporaries of an atomic write the process did not live to finish.
    fs::remove(update / "version.txt.tmp", ec);
    fs::remove(update / (std::string(kJournalFile) + ".tmp"), ec);
    return true;
}
