#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "hotupdate/UpdateInfo.h"

namespace Engine::Archive {
class ZipReader;
}
namespace Engine::Files {
class FileWriter;
}

// A pack that cannot be installed: not a readable archive, or an entry that must not be written.
class PackError : public Engine::Error {
public:
    explicit PackError(const std::string& message) : Engine::Error("hotupdate", message) {}
};

// Installs one pack into the update folder so that a crash at any moment leaves the folder holding
// the files of the old version or of the new one, never a mix:
//   1. each entry is extracted (one per call) into the staging folder inside the update folder, put on
//      the disk, and then recorded in the staging record (kStagedFile) with its size and digest;
//   2. Commit writes a journal naming every extracted file, moves the files into place, raises the
//      cached version, then deletes the journal and the staging folder;
//   3. Recover, at the next start, finishes a move that has a journal. Without one it keeps staging
//      whose record names a pack file still waiting in the data folder, and discards any other.
// An install stopped during extraction goes on where it stopped: the next Open of the same pack file
// keeps the entries the record names, and ExtractNext checks each against its size and digest before
// taking it. A record of another pack, a damaged record, or a staged file that no longer matches sends
// the entries from there back to the pack.
class PackInstaller {
public:
    static constexpr const char* kStagingFolder = ".hotupdate-staging";
    static constexpr const char* kJournalFile = ".hotupdate-journal";
    // Inside the staging folder: one JSON line naming the pack file, then one per entry in place.
    static constexpr const char* kStagedFile = ".hotupdate-staged";
    // The most one entry may expand to.
    static constexpr std::uint64_t kMaxEntryBytes = 256ull << 20;

    PackInstaller(std::string dataFolder, PackInfo pack);
    ~PackInstaller();
    PackInstaller(const PackInstaller&) = delete;
    PackInstaller& operator=(const PackInstaller&) = delete;

    // Completes an install an earlier Commit left unfinished, opens <data>/<md5> and checks every
    // entry's path before anything is written; keeps what an earlier run staged from this same pack
    // file (staged()). Throws PackError.
    void Open();
    std::size_t entryCount() const;
    // Entries in staging so far, taken over or extracted.
    std::size_t extracted() const { return m_next; }
    bool done() const { return m_next >= entryCount(); }
    // Entries an earlier run staged and recorded, as Open found them (not yet checked).
    std::size_t staged() const { return m_stagedAtOpen; }
    // Entries taken over from an earlier run after their check.
    std::size_t reused() const { return m_reused; }
    // Puts the next entry into staging: true when it was extracted from the pack, false when the copy
    // an earlier run staged was checked and kept. Throws PackError.
    bool ExtractNext();
    // Moves the extracted files into place; `raiseVersion` caches the pack's version once they all are.
    // Throws PackError; when the journal was written by then, the move is finished by Recover (the next
    // Open or start) and the pack's version is raised only once every file is in place.
    void Commit(const std::function<void(const std::string&)>& raiseVersion);
    // Forgets what was extracted (the update folder is untouched).
    void Discard();
    // Whether a journal waits in the update folder: a Commit stopped after writing it, so its staged
    // files and its pack file stay for Recover to finish the move.
    bool pending() const;

    // The path an entry name may be written to, relative to the update folder, or nothing when the
    // name is absolute, climbs out (".."), carries a drive letter, a backslash or a control character,
    // or names the installer's own files (IsReservedName). A trailing "/" (a folder entry) is dropped.
    static std::optional<std::string> SafeEntryPath(std::string_view name);
    // Whether a path relative to the update folder names a file the installer and the version manager
    // keep there for themselves: the journal, the staging folder, the cached version and its temporary
    // file. Letters are compared without case, as a phone's file system may do.
    static bool IsReservedName(std::string_view relative);

    // Completes or discards an install left unfinished under <data>/update/. Never throws: when the
    // files cannot all be moved into place, one error line is logged, the journal, the staging folder
    // and the pack file stay for the next attempt, the version is not raised and the answer is false.
    static bool Recover(const std::string& dataFolder);

    // Called once the journal is written (0) and after each file moved into place by Commit (tests stop
    // the install there).
    static inline std::function<void(std::size_t moved)> s_afterMoveForTests;
    // Called before Recover moves a file into place, with its path in the update folder (tests make a
    // recovery fail there).
    static inline std::function<void(const std::string& relative)> s_beforeRecoveredMoveForTests;
    // Called by Commit once the journal is gone, before the staging folder is emptied.
    static inline std::function<void()> s_beforeStagingRemovedForTests;

private:
    // One entry of the staging record.
    struct Record {
        std::size_t index = 0;
        std::string name;
        bool isDirectory = false;
        std::uint64_t size = 0;
        std::string md5;
    };

    // Recover, keeping the pack file `keepPack` (the one about to be installed) even when the journal
    // names it.
    static bool Recover(const std::string& dataFolder, std::string_view keepPack);
    // The first line of the staging record for this pack file.
    std::string RecordHeader() const;
    // The records of staging when its first line names this pack file; nothing otherwise.
    std::optional<std::vector<Record>> ReadRecord() const;
    // Whether the staged copy of the entry still is what the record says.
    bool StagedMatches(const Record& record) const;
    // Writes the record anew with the first `keep` entries and opens it for more.
    void RewriteRecord(std::size_t keep);
    void AppendRecord(const Record& record);
    static std::string RecordLine(const Record& record);
    void NoteInStaging(const std::string& relative, bool isDirectory);

    std::string m_dataFolder;
    std::string m_updateFolder;
    std::string m_staging;
    PackInfo m_pack;
    std::unique_ptr<Engine::Archive::ZipReader> m_reader;
    std::size_t m_next = 0;
    std::vector<std::string> m_files;
    std::vector<std::string> m_dirs;
    std::uint64_t m_packSize = 0;
    std::vector<Record> m_records;  // what staging holds by the record, entries 0.. in order
    std::size_t m_stagedAtOpen = 0;
    std::size_t m_reused = 0;
    std::unique_ptr<Engine::Files::FileWriter> m_record;
};
