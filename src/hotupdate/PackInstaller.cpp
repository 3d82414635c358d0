/*
 * Installs a downloaded zip pack into the update folder so that an interruption at any point can
 * be resumed or completed. Open checks every entry name and takes over what an earlier run staged,
 * ExtractNext handles one entry per call, and Commit moves the staged files into place and raises
 * the version. Two files on disk carry the state between runs: the staging record lists the
 * entries extracted so far, and the journal lists the files of a move that has begun. Before the
 * journal exists the work can be thrown away; after that it can only be finished, which is what
 * Recover does. Open calls Recover itself when it finds a journal.
 */
#include "hotupdate/PackInstaller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/crypto/Md5.h"
#include "engine/fs/Files.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace fs = std::filesystem;
using Engine::Files::FileError;

namespace {

// Bounds both the journal and the staging record. Their readers ask for one byte more, so a file
// over the limit shows itself by its size instead of passing as a shorter one.
constexpr std::size_t kMaxJournalBytes = 64u << 20;
constexpr const char* kVersionFile = "version.txt";

// A path that does not exist is no error here; a real failure becomes a FileError, the type the
// callers turn into a PackError or a log line.
void RemoveAll(const fs::path& at) {
    std::error_code ec;
    fs::remove_all(at, ec);
    if (ec) throw FileError("cannot remove", at.string(), ec.value());
}

// Makes `relative` a folder under `base`, replacing a file that stands where a folder is needed.
void MakeFolders(const fs::path& base, const fs::path& relative) {
    fs::path at = base;
    // Works one level at a time: for "a/b" it settles base/a and then base/a/b. The base itself
    // must exist, because mkdir creates a single level.
    for (const auto& part : relative) {
        at /= part;
        std::error_code ec;
        // symlink_status does not follow links, so a link to a folder does not count as a folder:
        // it is unlinked and a real folder takes its place. Following it would let files land
        // outside the base.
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
    // rename replaces a file but cannot put a file over a folder, so a folder at the target goes
    // first, with all it holds.
    if (fs::is_directory(fs::symlink_status(to, ec))) RemoveAll(to);
    // Staging lies inside the update folder, so this is a rename within one tree: the target name
    // holds either the old file or the complete new one, never a half-written one.
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("cannot move a file to", to.string(), errno);
}

// Puts the folders that received the given files (relative to `base`) on the disk, each once.
void SyncFoldersOf(const fs::path& base, const std::vector<std::string>& files) {
    // The base is in the set from the start, so it is synced even when the list is empty. "a/x"
    // and "a/y" add the folder "a" once.
    std::set<std::string> folders{base.string()};
    for (const std::string& file : files)
        if (const fs::path parent = fs::path(file).parent_path(); !parent.empty())
            folders.insert((base / parent).string());
    for (const std::string& folder : folders)
        Engine::Files::SyncFolder(folder);
}

// Accepts exactly 32 lower-case hex digits, the text form of an MD5. Pack names read from the
// journal or the record are joined to the data folder, and one of them is deleted there, so "../x"
// or a name with a slash must not pass.
bool IsPackName(const std::string& name) {
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The first line of a staging record, or nothing when there is none. Reads no more than a first line
// may hold.
std::optional<nlohmann::json> RecordHeaderIn(const fs::path& recordFile) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(recordFile, ec))) return std::nullopt;
    std::string text;
    try {
        text = Engine::Files::ReadFile(recordFile.string(), 4096);
    } catch (const FileError&) {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n');
    // Without a line break the header was cut short or is longer than allowed, and counts as
    // absent.
    if (end == std::string::npos) return std::nullopt;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // below.
    nlohmann::json header = nlohmann::json::parse(text.substr(0, end), nullptr, false);
    // The size must be unsigned because Recover reads it as a 64-bit unsigned number and compares
    // it with the pack file's size; a negative or fractional one is refused here.
    if (!header.is_object() || !header.contains("pack") || !header["pack"].is_string() ||
        !header.contains("size") || !header["size"].is_number_unsigned())
        return std::nullopt;
    return header;
}

}  // namespace

// The paths are built by joining strings, so the data folder needs its final slash: "/data"
// becomes "/data/" and the update folder "/data/update/".
PackInstaller::PackInstaller(std::string dataFolder, PackInfo pack)
    : m_dataFolder(std::move(dataFolder)), m_pack(std::move(pack)) {
    if (!m_dataFolder.empty() && m_dataFolder.back() != '/') m_dataFolder += '/';
    m_updateFolder = m_dataFolder + "update/";
    m_staging = m_updateFolder + kStagingFolder + "/";
}

PackInstaller::~PackInstaller() = default;

// Turns an entry name into a path relative to the update folder, or gives nothing when it must not
// be written. "a/b/" gives "a/b"; "/a", "C:/a", "a//b" and "a/../b" give nothing. Names read back
// from the journal pass through here as well, so both sources obey one rule.
std::optional<std::string> PackInstaller::SafeEntryPath(std::string_view name) {
    // Only one slash is dropped, the mark of a folder entry. "a//" keeps "a/", whose last part is
    // empty and is refused in the loop.
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::nullopt;
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, are not
    // mistaken for negative values below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (IsReservedName(name)) return std::nullopt;
    return std::string(name);
}

// Compares in lower case, so "Version.TXT" is reserved too; on a file system that ignores case it
// would be the same file. The prefix counts for the first path part only, and the version file
// only at the top: "sub/version.txt" is allowed.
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

// Must succeed before ExtractNext has anything to do. It resets the progress fields, so it may be
// called again, and reports a refusal as a PackError.
void PackInstaller::Open() {
    // A journal left by an earlier Commit names files in staging: they are moved into place before
    // staging is emptied for this pack.
    std::error_code ec;
    // The pack's own MD5 is passed along so that Recover, which deletes the pack file of a
    // completed install, leaves the file that is opened next.
    if (fs::exists(m_updateFolder + kJournalFile, ec) && !Recover(m_dataFolder, m_pack.md5Lower()))
        throw PackError("an earlier install cannot be completed (the log says why)");
    const std::string packFile = m_dataFolder + m_pack.md5Lower();
    try {
        m_reader = Engine::Archive::ZipReader::OpenFile(packFile);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("not a readable pack: ") + e.what());
    }
    m_packSize = fs::file_size(packFile, ec);
    if (ec) throw PackError("cannot read the size of " + packFile + ": " + ec.message());
    // All names are checked before the first entry is extracted, so one bad entry refuses the pack
    // as a whole.
    for (const auto& entry : m_reader->entries()) {
        if (!SafeEntryPath(entry.name)) {
            if (IsReservedName(entry.name))
                throw PackError("the pack entry \"" + entry.name +
                                "\" has a name the installer keeps for its own files");
            throw PackError("the pack entry \"" + entry.name + "\" leaves the update folder");
        }
        if (entry.isSymlink) throw PackError("the pack entry \"" + entry.name + "\" is a symbolic link");
    }
    m_next = 0;
    m_reused = 0;
    m_files.clear();
    m_dirs.clear();
    m_record.reset();
    // Needs the reader and m_packSize set above, because the record's first line is compared with
    // the header built from them.
    std::optional<std::vector<Record>> kept = ReadRecord();
    try {
        if (kept) {
            // Only the names and sizes have been compared so far. The staged contents are hashed
            // later, one entry per ExtractNext call, which spreads the cost of a resume.
            m_records = std::move(*kept);
            if (!m_records.empty())
                GameLogger::Log(
                    fmt::format("resuming the unpack of {0}: {1} of {2} entries were staged before",
                                m_pack.md5Lower(), m_records.size(), entryCount()));
        } else {
            // Staging of another pack, of another copy of this one, or with a damaged record.
            m_records.clear();
            RemoveAll(m_staging);
            fs::create_directories(m_staging, ec);
            if (ec) throw FileError("cannot create the folder", m_staging, ec.value());
        }
        m_stagedAtOpen = m_records.size();
        // Written anew either way: a line cut short by an interruption must not take the next one.
        RewriteRecord(m_records.size());
    } catch (const FileError& e) {
        throw PackError(e.what());
    }
}

// ReadRecord compares this text character by character, so changing a key or its content makes
// existing staging unusable and it is extracted anew. The size and entry count tell apart two
// copies filed under the same MD5 name.
std::string PackInstaller::RecordHeader() const {
    return nlohmann::json{{"pack", m_pack.md5Lower()}, {"size", m_packSize}, {"entries", entryCount()}}
        .dump();
}

// Nothing means the staging cannot be used and Open empties it; an empty list means a matching
// header with no entry staged yet, and staging is kept.
std::optional<std::vector<PackInstaller::Record>> PackInstaller::ReadRecord() const {
    const std::string file = m_staging + kStagedFile;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    std::string text;
    try {
        text = Engine::Files::ReadFile(file, kMaxJournalBytes + 1);
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (text.size() > kMaxJournalBytes) return std::nullopt;
    const auto& entries = m_reader->entries();
    std::vector<Record> records;
    std::size_t start = 0;
    bool first = true;
    // A line counts only with its line break: the interruption may have cut the last one short.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        const std::string_view line(text.data() + start, end - start);
        if (first) {
            if (line != RecordHeader()) return std::nullopt;
            first = false;
            continue;
        }
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        const std::size_t index = records.size();
        // Line n after the header must describe entry n of the pack, counted from 0, so the
        // records are always an unbroken run from the first entry. A complete line that breaks
        // this rejects the whole record, not just the rest of it.
        if (index >= entries.size() || !j.is_object() || !j.contains("i") || j["i"] != index ||
            !j.contains("name") || j["name"] != entries[index].name)
            return std::nullopt;
        Record r;
        r.index = index;
        r.name = entries[index].name;
        r.isDirectory = j.contains("dir") && j["dir"] == true;
        if (r.isDirectory != entries[index].isDirectory) return std::nullopt;
        if (!r.isDirectory) {
            if (!j.contains("size") || j["size"] != entries[index].size || !j.contains("md5") ||
                !j["md5"].is_string() || !IsPackName(j["md5"].get<std::string>()))
                return std::nullopt;
            r.size = entries[index].size;
            r.md5 = j["md5"].get<std::string>();
        }
        records.push_back(std::move(r));
    }
    // Not even the header line was complete.
    if (first) return std::nullopt;
    return records;
}

// Type and size are compared first, so a file is hashed only when these already agree. Any failure
// to read it counts as a mismatch and leads to a new extraction, not to an error.
bool PackInstaller::StagedMatches(const Record& record) const {
    const auto relative = SafeEntryPath(record.name);
    if (!relative) return false;
    const fs::path at = m_staging + *relative;
    std::error_code ec;
    const auto st = fs::symlink_status(at, ec);
    if (record.isDirectory) return fs::is_directory(st);
    if (!fs::is_regular_file(st) || fs::file_size(at, ec) != record.size || ec) return false;
    try {
        return Engine::Md5::HexOfFile(at.string()) == record.md5;
    } catch (const std::exception&) {
        return false;
    }
}

// One staged entry's line of the record.
std::string PackInstaller::RecordLine(const Record& r) {
    // JSON escapes a line break inside a name, so one entry always takes one line, as ReadRecord
    // expects.
    nlohmann::json j = {{"i", r.index}, {"name", r.name}};
    if (r.isDirectory) {
        j["dir"] = true;
    } else {
        j["size"] = r.size;
        j["md5"] = r.md5;
    }
    return j.dump() + "\n";
}

// Keeps the first `keep` records in memory and on disk, then reopens the file for appending. The
// old writer is closed first, since the atomic write puts a new file under that name.
void PackInstaller::RewriteRecord(std::size_t keep) {
    m_record.reset();
    // The minimum keeps resize from growing the list with blank records.
    m_records.resize(std::min(keep, m_records.size()));
    std::string text = RecordHeader() + "\n";
    for (const Record& r : m_records)
        text += RecordLine(r);
    const std::string file = m_staging + kStagedFile;
    Engine::Files::WriteFileAtomic(file, text);
    m_record = std::make_unique<Engine::Files::FileWriter>(file, Engine::Files::FileWriter::Mode::Append);
}

void PackInstaller::AppendRecord(const Record& r) {
    m_record->Write(RecordLine(r));
    // The entry counts as staged once its line is on the disk; its file went there before it.
    m_record->Sync();
    // Added last, so the list in memory never claims an entry whose line failed to reach the disk.
    m_records.push_back(r);
}

// A pack may name the same path twice. Listed twice, it would make Commit move the file a second
// time, when it is no longer in staging, and the rename would fail.
void PackInstaller::NoteInStaging(const std::string& relative, bool isDirectory) {
    std::vector<std::string>& list = isDirectory ? m_dirs : m_files;
    if (std::find(list.begin(), list.end(), relative) == list.end()) list.push_back(relative);
}

// Zero before Open, and again after Commit or Discard, which drop the reader.
std::size_t PackInstaller::entryCount() const {
    return m_reader ? m_reader->entries().size() : 0;
}

// Handles one entry and returns true only when it extracted it. False means a staged copy was
// reused or nothing is left, so the caller has to ask done() for the end: with 3 of 5 entries
// staged and intact, three calls return false and the next two true. A failure leaves m_next
// alone, so another call tries the same entry.
bool PackInstaller::ExtractNext() {
    if (!m_reader || done()) return false;
    const std::size_t index = m_next;
    const auto& entry = m_reader->entries()[index];
    const auto relative = SafeEntryPath(entry.name);
    if (!relative || entry.isSymlink)
        throw PackError("the pack entry \"" + entry.name + "\" must not be written");
    // The records run unbroken from entry 0, so an index below their count was staged by an
    // earlier run. For an entry extracted in this run, m_next has already moved past its record.
    if (index < m_records.size()) {
        if (StagedMatches(m_records[index])) {
            NoteInStaging(*relative, entry.isDirectory);
            ++m_next;
            ++m_reused;
            return false;
        }
        GameLogger::LogWarning(
            fmt::format("the staged copy of \"{0}\" does not match the pack: it and the {1} "
                        "entries staged after it are extracted again",
                        entry.name, m_records.size() - index - 1));
        try {
            // The later records go too, since the record can only be appended to and must stay
            // without gaps. With 5 records and a mismatch at index 2, records 0 and 1 stay and the
            // warning counts 2 entries after it.
            RewriteRecord(index);
        } catch (const FileError& e) {
            throw PackError(e.what());
        }
    }
    Record record;
    record.index = index;
    record.name = entry.name;
    record.isDirectory = entry.isDirectory;
    try {
        if (entry.isDirectory) {
            MakeFolders(m_staging, *relative);
        } else {
            // The whole entry is held in memory, up to kMaxEntryBytes, and is both written and
            // hashed from there.
            const std::vector<std::uint8_t> bytes = m_reader->Read(index, kMaxEntryBytes);
            const fs::path rel(*relative);
            if (rel.has_parent_path()) MakeFolders(m_staging, rel.parent_path());
            const fs::path to = m_staging + *relative;
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(to, ec))) RemoveAll(to);
            Engine::Files::FileWriter out(to.string());
            out.Write(bytes.data(), bytes.size());
            // Commit renames this file into place and then raises the version durably; without the
            // bytes on the disk first, a power cut could keep the new name and version over an empty file.
            out.Sync();
            out.Close();
            record.size = bytes.size();
            // Hashed from the bytes in memory, so a later resume compares the file on disk with
            // what the pack delivered.
            record.md5 =
                Engine::Md5::Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        // Comes after the file's Sync: a record line on the disk must never speak of contents that
        // are not there yet.
        AppendRecord(record);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(e.what());
    } catch (const std::exception& e) {
        throw PackError(std::string("cannot extract \"") + entry.name + "\": " + e.what());
    }
    NoteInStaging(*relative, entry.isDirectory);
    ++m_next;
    return true;
}

// Moves what m_files and m_dirs list, without checking that the pack is fully extracted, so
// ExtractNext has to run until done() first. The order is journal, files, folder sync, version,
// clean-up. If raiseVersion throws, the journal is still there and Recover can finish the work.
void PackInstaller::Commit(const std::function<void(const std::string&)>& raiseVersion) {
    m_reader.reset();
    m_record.reset();
    const nlohmann::json journal = {
        {"resVersion", m_pack.resVersion}, {"pack", m_pack.md5Lower()}, {"files", m_files}, {"dirs", m_dirs}};
    const std::string journalFile = m_updateFolder + kJournalFile;
    const fs::path update(m_updateFolder);
    try {
        // The turning point: a failure here leaves staging and its record for another try, while
        // any later stop is completed from the journal.
        Engine::Files::WriteFileAtomic(journalFile, journal.dump());
    } catch (const FileError& e) {
        throw PackError(std::string("cannot start the move: ") + e.what());
    }
    if (s_afterMoveForTests) s_afterMoveForTests(0);
    try {
        // The parents of files are made by Place; this loop also brings in the folders that hold
        // no file.
        for (const std::string& dir : m_dirs)
            MakeFolders(update, dir);
        std::size_t moved = 0;
        for (const std::string& file : m_files) {
            Place(m_staging + file, update, file);
            ++moved;
            if (s_afterMoveForTests) s_afterMoveForTests(moved);
        }
        SyncFoldersOf(update, m_files);
    } catch (const FileError& e) {
        throw PackError("the move into the update folder stopped (it is completed by the next attempt): " +
                        std::string(e.what()));
    }
    // Called only when every file is in place and the folders are synced, so the new version is
    // not announced over old files.
    raiseVersion(m_pack.resVersion);
    std::error_code ec;
    // The staging record goes before the journal: a staging folder left without either (a kill before
    // it is emptied) is removed at the next start, even while the pack file still waits beside it.
    fs::remove(m_staging + kStagedFile, ec);
    // Errors are ignored here because the version is already raised. A journal that stays behind
    // leads Recover through a move with no files left to place, and it is removed then.
    fs::remove(journalFile, ec);
    try {
        Engine::Files::SyncFolder(m_updateFolder);
    } catch (const FileError& e) {
        GameLogger::LogWarning(e.what());
    }
    if (s_beforeStagingRemovedForTests) s_beforeStagingRemovedForTests();
    fs::remove_all(m_staging, ec);
}

// True from the moment Commit has written the journal until it is removed, that is, while a move
// has begun and is not finished.
bool PackInstaller::pending() const {
    std::error_code ec;
    return fs::exists(m_updateFolder + kJournalFile, ec);
}

// Drops the extraction and its progress. With the reader gone, ExtractNext does nothing until Open
// is called again.
void PackInstaller::Discard() {
    m_reader.reset();
    m_record.reset();
    std::error_code ec;
    // Once the journal is written the move is finished by Recover, never undone.
    if (!fs::exists(m_updateFolder + kJournalFile, ec)) fs::remove_all(m_staging, ec);
    m_files.clear();
    m_dirs.clear();
    m_records.clear();
    m_next = 0;
    m_reused = 0;
}

namespace {

// The journal's content when it is one this installer wrote, or nothing.
std::optional<nlohmann::json> ReadJournal(const fs::path& file) {
    // A read error is thrown on to Recover, which keeps the journal for another attempt; content
    // that is too long or malformed gives nothing, and Recover discards it.
    const std::string text = Engine::Files::ReadFile(file.string(), kMaxJournalBytes + 1);
    if (text.size() > kMaxJournalBytes) return std::nullopt;
    nlohmann::json journal = nlohmann::json::parse(text, nullptr, false);
    // The elements of the two lists are not checked here; Recover tests each one as it uses it.
    const bool usable =
        journal.is_object() && journal.contains("resVersion") && journal["resVersion"].is_string() &&
        VersionMgr::IsValidVersion(journal["resVersion"].get<std::string>()) && journal.contains("files") &&
        journal["files"].is_array() && journal.contains("dirs") && journal["dirs"].is_array();
    if (!usable) return std::nullopt;
    return journal;
}

}  // namespace

bool PackInstaller::Recover(const std::string& dataFolder) {
    // An empty keepPack equals no pack name, so the pack file of a completed install is deleted.
    return Recover(dataFolder, {});
}

// Finishes a journalled move, then tidies staging and leftover temporaries. It can be repeated:
// stopped after 3 of 10 files, the next run moves the other 7. False means that a move is still
// unfinished and that nothing was tidied; an unusable journal is dropped and gives true.
bool PackInstaller::Recover(const std::string& dataFolder, std::string_view keepPack) {
    std::string data = dataFolder;
    if (!data.empty() && data.back() != '/') data += '/';
    const fs::path update = data + "update/";
    const fs::path staging = update / kStagingFolder;
    const fs::path journalFile = update / kJournalFile;
    std::error_code ec;
    const bool journalled = fs::exists(journalFile, ec);
    if (journalled) {
        // Stands in the error message when the failure comes before the version is read.
        std::string resVersion = "?";
        try {
            const std::optional<nlohmann::json> journal = ReadJournal(journalFile);
            if (!journal) {
                GameLogger::LogError("discarding an unreadable install journal: " + journalFile.string());
            } else {
                resVersion = (*journal)["resVersion"].get<std::string>();
                GameLogger::Log("completing the interrupted install of resources " + resVersion);
                for (const auto& d : (*journal)["dirs"]) {
                    if (!d.is_string()) continue;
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
                // Before the version is written, so that the moved names reach the disk ahead of
                // the version that promises them.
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
                    // The name check keeps the journal's text from pointing the deletion at
                    // anything but a pack file in the data folder.
                    if (IsPackName(pack) && pack != keepPack) fs::remove(data + pack, ec);
                }
            }
            // remove returns false both for a missing file and for a failure; only the error code
            // tells them apart, and a missing journal is fine.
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
    // Staging without a journal stays for the pack file its record names while that file waits in the
    // data folder as it was: the next install of it goes on from there. Any other staging goes.
    bool waiting = false;
    if (!journalled) {
        // The header line is enough here; the entries are compared when the pack itself is opened.
        if (const auto header = RecordHeaderIn(staging / kStagedFile)) {
            const std::string pack = (*header)["pack"].get<std::string>();
            const fs::path packFile = data + pack;
            // The error code is tested last because file_size sets it.
            waiting = IsPackName(pack) && fs::is_regular_file(fs::symlink_status(packFile, ec)) &&
                      fs::file_size(packFile, ec) == (*header)["size"].get<std::uint64_t>() && !ec;
        }
    }
    // Also reached after a completed move, where `waiting` stays false and the emptied staging is
    // removed.
    if (!waiting) fs::remove_all(staging, ec);
    // Temporaries of an atomic write the process did not live to finish.
    fs::remove(update / "version.txt.tmp", ec);
    fs::remove(update / (std::string(kJournalFile) + ".tmp"), ec);
    return true;
}
