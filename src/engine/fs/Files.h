#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Errors.h"

// Files on the local disk. Every write here goes through one loop that carries on after interrupted
// and short writes, and every failure names the operation, the path and the system's reason, e.g.
// "cannot write /data/update/a.txt: No space left on device".
namespace Engine::Files {

class FileError : public Engine::Error {
public:
    // `err` is an errno value; 0 when the failure has no system reason.
    FileError(const std::string& operation, std::string path, int err);
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error;
};

inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// The file's bytes, at most `maxBytes` of them (the rest is not read). Throws FileError.
std::string ReadFile(const std::string& path, std::size_t maxBytes = kWholeFile);

// One file read from its start in blocks of the caller's choosing.
class FileReader {
public:
    // Opens the file. Throws FileError.
    explicit FileReader(std::string path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Up to `size` next bytes into `buffer`, carrying on after interrupted reads; 0 at the end.
    // Throws FileError.
    std::size_t Read(void* buffer, std::size_t size);
    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Writes all `size` bytes to an open descriptor, carrying on after interrupted and short writes.
// `name` is what an error calls the descriptor. Throws FileError.
void WriteAll(int fd, const void* data, std::size_t size, const std::string& name);

// One file written from its start (Truncate) or at its end (Append). Each Write has handed all its
// bytes to the system when it returns; Sync puts them on the disk. Closing reports what the system
// reports at close; the destructor closes and ignores that.
class FileWriter {
public:
    enum class Mode { Truncate, Append };

    // Opens (and creates) the file. Throws FileError.
    explicit FileWriter(std::string path, Mode mode = Mode::Truncate, mode_t permissions = 0644);
    // Writes to a descriptor the writer does not own (a pipe, a socket); `name` stands for the path.
    static FileWriter OnDescriptor(int fd, std::string name);
    ~FileWriter();
    FileWriter(FileWriter&& other) noexcept;
    FileWriter& operator=(FileWriter&& other) noexcept;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Flushes the file's contents to the disk.
    void Sync();
    void Close();

    const std::string& path() const { return m_path; }
    // Bytes written through this writer.
    std::uint64_t written() const { return m_written; }

private:
    FileWriter() = default;
    std::string m_path;
    int m_fd = -1;
    bool m_owned = true;
    std::uint64_t m_written = 0;
};

// Writes the whole file and puts it, and its name in the folder, on the disk before returning.
void WriteDurable(const std::string& path, std::string_view content);

// Replaces the file as a whole: the content goes to `path` + ".tmp", is put on the disk and renamed
// over `path`, then the folder is flushed. A crash leaves the old or the new content; a failure leaves
// the old file untouched and removes the temporary one. Throws FileError.
void WriteFileAtomic(const std::string& path, std::string_view content);

// Puts an existing file's contents on the disk. Throws FileError.
void SyncFile(const std::string& path);
// Puts a folder's entries (created, renamed and removed names) on the disk. Throws FileError.
void SyncFolder(const std::string& folder);

}  // namespace Engine::Files
