/*
 * Reads zip archives through libzip and builds them with repeatable bytes. When reading, both ways
 * of opening end in LoadEntries, which copies the entry list and builds the name index; Find and
 * Read then work from those, and Read takes a mutex before it uses the libzip handle. When
 * writing, Add checks and queues entries, ToBytes turns the queue into an archive in memory, and
 * Save puts those bytes on disk. Failures reported by the library are turned into ArchiveError.
 */
#include "engine/archive/Zip.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Engine::Archive {

namespace {

// 2000-01-01 00:00:00 in the archive's own (MS-DOS) date and time fields: no time zone enters the bytes.
constexpr zip_uint16_t kFixedDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kFixedDosTime = 0;
// The upper 16 bits hold the Unix mode: a regular file (0100000) with permissions 0644.
constexpr zip_uint32_t kFileAttributes = 0100644u << 16;

// For the plain error code that zip_open gives. The text is copied before zip_error_fini, which
// may free the storage it lies in.
std::string ErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Leaves the error object alone: the caller still has to call zip_error_fini, and only after
// taking this copy.
std::string ErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

}  // namespace

// Checks the name segment by segment. "a/b/" gives "a", "b" and a last empty segment, and passes;
// "a//b" has an empty segment in the middle and is refused.
bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    // The comparison is <= so that the empty segment after a trailing "/" is still looked at; a
    // name without one ends the loop with start at size + 1.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        // A trailing "/" (a folder entry) leaves one empty last segment, which is fine.
        bool last = end == name.size();
        if (segment.empty() && !(last && start > 0)) return false;
        if (segment == "." || segment == "..") return false;
        for (char c : segment) {
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f || c == '\\') return false;
        }
        // Tested on every segment, not just the first, so "x/C:y" is refused as well.
        if (segment.size() >= 2 && segment[1] == ':') return false;  // a drive letter
        start = end + 1;
    }
    return true;
}

// Owns the libzip handle together with the bytes it may read from. The destructor body runs before
// the members are destroyed, so the archive is closed while the memory still exists. zip_discard
// closes without writing anything.
struct ZipReader::Handle {
    zip_t* zip = nullptr;
    std::vector<std::uint8_t> memory;  // the bytes a memory archive reads from
    ~Handle() {
        if (zip) zip_discard(zip);
    }
};

ZipReader::ZipReader(std::unique_ptr<Handle> handle, std::string label)
    : m_handle(std::move(handle)), m_label(std::move(label)) {}

// Defined here because the unique_ptr needs the complete Handle type to delete it, and the header
// only declares that type.
ZipReader::~ZipReader() = default;

// Takes one of two routes by size: up to kInMemoryLimit the file is loaded and handed to
// OpenMemory with its path as the label; above that, or when the size cannot be found, libzip
// opens the path itself.
std::unique_ptr<ZipReader> ZipReader::OpenFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw ArchiveError(path + ": " + (std::filesystem::exists(path, ec) ? "not a file" : "no such file"));
    // Archives of moderate size are read once into memory: every later read is then free of file
    // system calls, and a file replaced on disk does not change what an open reader sees.
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size <= kInMemoryLimit) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (in && in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return OpenMemory(std::move(bytes), path);
        throw ArchiveError(path + ": cannot read the file");
    }
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) throw ArchiveError(path + ": " + ErrorText(code));
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    std::unique_ptr<ZipReader> reader(new ZipReader(std::move(handle), path));
    reader->LoadEntries();
    return reader;
}

// The bytes move into the handle before the source is made, because libzip gets only a pointer to
// them: the 0 passed as the free flag leaves ownership with the handle.
std::unique_ptr<ZipReader> ZipReader::OpenMemory(std::vector<std::uint8_t> bytes, std::string label) {
    auto handle = std::make_unique<Handle>();
    handle->memory = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(handle->memory.data(), handle->memory.size(), 0, &error);
    if (!source) {
        std::string text = ErrorText(&error);
        zip_error_fini(&error);
        throw ArchiveError(label + ": " + text);
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        // A failed open does not take over the source, so it is freed here; after a successful
        // open it belongs to the archive.
        zip_source_free(source);
        std::string text = ErrorText(&error);
        zip_error_fini(&error);
        throw ArchiveError(label + ": " + text);
    }
    zip_error_fini(&error);
    handle->zip = zip;
    std::unique_ptr<ZipReader> reader(new ZipReader(std::move(handle), std::move(label)));
    // If this throws, the reader's unique_ptr closes the archive on the way out.
    reader->LoadEntries();
    return reader;
}

// Fills m_entries so that a position in it equals libzip's own entry index; Read relies on this
// when it passes the same number to zip_fopen_index. Skipping an entry here would break that
// match.
void ZipReader::LoadEntries() {
    zip_int64_t count = zip_get_num_entries(m_handle->zip, 0);
    if (count < 0) throw ArchiveError(m_label + ": cannot list the entries");
    m_entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_handle->zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME)) {
            throw ArchiveError(m_label + ": entry " + std::to_string(i) + ": " + zip_strerror(m_handle->zip));
        }
        ZipEntry e;
        e.name = st.name;
        // An entry without a stated size counts as 0 bytes, so Read reports it as too long if it
        // does hold data.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.isDirectory = !e.name.empty() && e.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // The mode bits mean something only when the entry was made on Unix. For a mode of 0120777
        // the mask leaves 0120000, a link.
        if (zip_file_get_external_attributes(m_handle->zip, static_cast<zip_uint64_t>(i), 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            constexpr zip_uint32_t kTypeMask = 0170000, kLink = 0120000;
            e.isSymlink = ((attributes >> 16) & kTypeMask) == kLink;
        }
        // emplace does not replace an existing key, so with duplicate names the index keeps the
        // first, while m_entries lists them all.
        m_index.emplace(e.name, m_entries.size());
        m_entries.push_back(std::move(e));
    }
}

std::optional<std::size_t> ZipReader::Find(std::string_view name) const {
    auto it = m_index.find(std::string(name));
    if (it == m_index.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint8_t> ZipReader::Read(std::size_t index, std::uint64_t maxBytes) const {
    if (index >= m_entries.size()) throw ArchiveError(m_label + ": no entry number " + std::to_string(index));
    const ZipEntry& e = m_entries[index];
    // Compared before the buffer is allocated, since the stated size decides how much memory is
    // asked for.
    if (e.size > maxBytes) {
        throw ArchiveError(m_label + ": " + e.name + " expands to " + std::to_string(e.size) +
                           " bytes, more than the limit of " + std::to_string(maxBytes));
    }
    // Held until the return: the open entry, its reads and the error text all go through the one
    // shared libzip handle.
    std::lock_guard lock(m_mutex);
    zip_file_t* file = zip_fopen_index(m_handle->zip, index, 0);
    if (!file) throw ArchiveError(m_label + ": " + e.name + ": " + zip_strerror(m_handle->zip));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(e.size));
    std::uint64_t total = 0;
    bool failed = false;
    // zip_fread may give fewer bytes than asked, so it is repeated until the stated size is
    // reached. If 10 bytes are stated and the data stops after 7, the 0 result ends the loop with
    // total at 7 and the last check throws.
    while (total < e.size) {
        zip_int64_t n = zip_fread(file, out.data() + total, e.size - total);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
    }
    // The checksum is checked when the data ends: read once more to reach that point. Data beyond the
    // stated size is not an error of the library's, so it has a reason of its own.
    std::uint8_t extra = 0;
    bool longer = false;
    if (!failed && total == e.size) {
        const zip_int64_t more = zip_fread(file, &extra, 1);
        failed = more < 0;
        longer = more > 0;
    }
    // The text has to be taken before zip_fclose, which frees the file object that holds it.
    std::string reason = failed ? zip_file_strerror(file) : std::string();
    zip_fclose(file);
    if (failed) throw ArchiveError(m_label + ": " + e.name + ": " + reason);
    if (longer) {
        throw ArchiveError(m_label + ": " + e.name + ": the data is longer than the " +
                           std::to_string(e.size) + " bytes the archive states");
    }
    if (total != e.size) throw ArchiveError(m_label + ": " + e.name + ": the data ends early");
    return out;
}

std::optional<std::vector<std::uint8_t>> ZipReader::Read(std::string_view name,
                                                         std::uint64_t maxBytes) const {
    auto index = Find(name);
    if (!index) return std::nullopt;
    return Read(*index, maxBytes);
}

void ZipWriter::Add(std::string name, std::vector<std::uint8_t> bytes, bool compress) {
    if (!IsSafeEntryName(name))
        throw ArchiveError("refused entry name \"" + name + "\": not a safe relative path");
    // Names are compared exactly, so "A" and "a" are two entries. The scan covers all earlier
    // entries, so the cost of adding grows with their number.
    for (const auto& e : m_entries) {
        if (e.name == name) throw ArchiveError("entry \"" + name + "\" added twice");
    }
    m_entries.push_back({std::move(name), std::move(bytes), compress});
}

void ZipWriter::Add(std::string name, std::string_view text, bool compress) {
    Add(std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), compress);
}

// Builds the archive in a growable memory source, closes it so that libzip writes it out, then
// reopens that source to copy the bytes.
std::vector<std::uint8_t> ZipWriter::ToBytes() const {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        std::string text = ErrorText(&error);
        zip_error_fini(&error);
        throw ArchiveError("cannot make an archive: " + text);
    }
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(target);
        std::string text = ErrorText(&error);
        zip_error_fini(&error);
        throw ArchiveError("cannot make an archive: " + text);
    }
    zip_error_fini(&error);
    // The target must outlive zip_close, which writes into it.
    zip_source_keep(target);
    // Ends in a throw on each call, so the code after a use of it runs only on success. It
    // discards the archive and then gives up the extra reference taken above; it may be used only
    // while zip is still open.
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(target);
        throw ArchiveError(text);
    };
    for (const Pending& e : m_entries) {
        // The source only points at the queued bytes, which libzip reads later, in zip_close;
        // m_entries must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        if (!data) fail(e.name);
        zip_int64_t index = zip_file_add(zip, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds.
            zip_source_free(data);
            fail(e.name);
        }
        auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(zip, i, e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9) != 0 ||
            zip_file_set_dostime(zip, i, kFixedDosTime, kFixedDosDate, 0) != 0 ||
            zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, kFileAttributes) != 0) {
            fail(e.name);
        }
    }
    // A failed close leaves the archive open, so fail can still read its error and discard it.
    // After a successful close zip is gone, and the later errors release only the target.
    if (zip_close(zip) != 0) fail("cannot write the archive");

    std::vector<std::uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
        zip_source_free(target);
        throw ArchiveError("cannot read the written archive back");
    }
    out.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
    zip_source_free(target);
    if (n < 0 || static_cast<std::uint64_t>(n) != out.size())
        throw ArchiveError("cannot read the written archive back");
    return out;
}

void ZipWriter::Save(const std::string& path) const {
    std::vector<std::uint8_t> bytes = ToBytes();
    std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw ArchiveError(path + ": cannot create the file");
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, so that an error in writing buffered data shows up here and not
        // unnoticed in the destructor. The inner block closes the file before it is renamed.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw ArchiveError(path + ": cannot write the file");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        // The message is kept first because remove reuses ec and would overwrite it.
        std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        throw ArchiveError(path + ": cannot move the file into place: " + why);
    }
}

}  // namespace Engine::Archive
