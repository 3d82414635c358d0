/*
 * Wraps POSIX descriptors in a reader and a writer, and builds whole-file reads, durable writes
 * and atomic replacement on top of them. Opening goes through one helper and writing through one
 * loop, both of which try again when a signal interrupts the call. The durable paths depend on
 * their order: contents are flushed while the descriptor is still open, then the file is closed,
 * and the folder is flushed last so that the name survives a crash too.
 */
#include "engine/fs/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Engine::Files {

namespace {

std::string Reason(const std::string& operation, const std::string& path, int err) {
    std::string text = operation + " " + path;
    if (err != 0) text += std::string(": ") + std::strerror(err);
    return text;
}

// O_CLOEXEC keeps the descriptor from leaking into programs started with exec. `permissions`
// matters only when the flags include O_CREAT, and the process umask still applies to it.
int OpenOrThrow(const std::string& path, int flags, mode_t permissions, const char* operation) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, permissions);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw FileError(operation, path, errno);
    }
}

// "/data/a.txt" gives "/data", "/a.txt" gives "/" and a bare "a.txt" gives ".", so the answer can
// be opened as a folder in each case.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

// The base class is initialised before the members, so Reason reads `path` before it is moved
// from.
FileError::FileError(const std::string& operation, std::string path, int err)
    : Error("fs", Reason(operation, path, err)), m_path(std::move(path)), m_error(err) {}

FileReader::FileReader(std::string path) : m_path(std::move(path)) {
    m_fd = OpenOrThrow(m_path, O_RDONLY, 0, "cannot open");
    struct stat st {};
    // When fstat fails the size stays 0 and the file can still be read; the size is a hint, not a
    // limit.
    if (::fstat(m_fd, &st) == 0 && st.st_size > 0) m_size = static_cast<std::uint64_t>(st.st_size);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileReader::~FileReader() {
    if (m_fd >= 0) ::close(m_fd);
}

std::size_t FileReader::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw FileError("cannot read", m_path, errno);
    }
}

std::string ReadFile(const std::string& path, std::size_t maxBytes) {
    FileReader reader(path);
    std::string bytes;
    // The size only sets the reservation. The loop runs until a read answers 0, so a file that has
    // grown since it was opened is still read on, up to `maxBytes`.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.size(), maxBytes)));
    char buffer[64 * 1024];
    while (bytes.size() < maxBytes) {
        // The cap shrinks the last request: with `maxBytes` 100000 the first read asks for 65536
        // bytes and, if that is filled, the next for 34464.
        const std::size_t n = reader.Read(buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

void WriteAll(int fd, const void* data, std::size_t size, const std::string& name) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot write", name, errno);
        }
        // A write of nothing for a non-empty buffer would repeat for ever.
        if (n == 0) throw FileError("cannot write", name, EIO);
        // After a short write the rest is sent: if 4 of 10 bytes were taken, the next call starts
        // at byte 4 with 6 to go.
        at += n;
        size -= static_cast<std::size_t>(n);
    }
}

FileWriter::FileWriter(std::string path, Mode mode, mode_t permissions) : m_path(std::move(path)) {
    const int flags = O_WRONLY | O_CREAT | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    m_fd = OpenOrThrow(m_path, flags, permissions, "cannot create");
}

FileWriter FileWriter::OnDescriptor(int fd, std::string name) {
    FileWriter writer;
    writer.m_path = std::move(name);
    writer.m_fd = fd;
    writer.m_owned = false;
    return writer;
}

FileWriter::~FileWriter() {
    if (m_fd >= 0 && m_owned) ::close(m_fd);
}

// The source is left with descriptor -1, so just one of the two closes the file, and a Write
// through the source throws EBADF.
FileWriter::FileWriter(FileWriter&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_owned(other.m_owned),
      m_written(other.m_written) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0 && m_owned) ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_owned = other.m_owned;
        m_written = other.m_written;
    }
    return *this;
}

void FileWriter::Write(const void* data, std::size_t size) {
    if (m_fd < 0) throw FileError("cannot write", m_path, EBADF);
    WriteAll(m_fd, data, size, m_path);
    // Counted only once WriteAll has returned; a write that fails midway adds nothing, even if
    // some bytes went out.
    m_written += size;
}

void FileWriter::Sync() {
    if (m_fd < 0) throw FileError("cannot flush", m_path, EBADF);
    if (::fsync(m_fd) != 0) throw FileError("cannot flush", m_path, errno);
}

void FileWriter::Close() {
    if (m_fd < 0) return;
    // Cleared before closing, so a second Close does nothing and the destructor does not close the
    // number again, even when this call throws.
    const int fd = std::exchange(m_fd, -1);
    // The descriptor is gone after close whatever it answers, so it is never retried.
    if (m_owned && ::close(fd) != 0 && errno != EINTR) throw FileError("cannot write", m_path, errno);
}

// Truncates an existing file in place, so a crash midway can lose the old content; WriteFileAtomic
// is the one that keeps it.
void WriteDurable(const std::string& path, std::string_view content) {
    FileWriter writer(path);
    writer.Write(content);
    writer.Sync();
    writer.Close();
    SyncFolder(FolderOf(path));
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
    // Beside the target, because rename cannot cross file systems.
    const std::string temp = path + ".tmp";
    try {
        FileWriter writer(temp);
        writer.Write(content);
        writer.Sync();
        writer.Close();
    } catch (const FileError&) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // Copied at once, because unlink may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        throw FileError("cannot replace", path, err);
    }
    SyncFolder(FolderOf(path));
}

void SyncFile(const std::string& path) {
    const int fd = OpenOrThrow(path, O_RDONLY, 0, "cannot open");
    const int result = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (result != 0) throw FileError("cannot flush", path, err);
}

void SyncFolder(const std::string& folder) {
    const int fd = OpenOrThrow(folder, O_RDONLY | O_DIRECTORY, 0, "cannot open");
    const int result = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder on its own; their entries are written with the files.
    if (result != 0 && err != EINVAL) throw FileError("cannot flush", folder, err);
}

}  // namespace Engine::Files
