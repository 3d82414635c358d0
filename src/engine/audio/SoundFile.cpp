/*
 * Decodes a sound held in memory by giving libsndfile a set of I/O callbacks in place of a file.
 * Open puts a cursor over the bytes on the heap, where its address stays fixed for the library,
 * and checks the format found. Read and Seek then drive the library, which calls back into
 * MemoryIo to fetch bytes and move that cursor.
 */
#include "engine/audio/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace Engine {

namespace {

struct MemoryIo {
    using Memory = SoundFile::Memory;
    static Memory& Of(void* user) { return *static_cast<Memory*>(user); }

    static sf_count_t Length(void* user) { return Of(user).size; }
    // The limit is tested by subtraction so that a huge offset cannot overflow the sum. With size
    // 100 and pos 90, a relative move of 30 compares 90 with 100 - 30 = 70 and lands on 100; a
    // move of 5 compares 90 with 95 and lands on 95.
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Memory& m = Of(user);
        sf_count_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? m.size : 0;
        // Out-of-range requests from a damaged header land on the nearest end rather than outside.
        if (offset > 0 && base > m.size - std::min(offset, m.size)) {
            m.pos = m.size;
        } else {
            m.pos = std::clamp<sf_count_t>(base + offset, 0, m.size);
        }
        return m.pos;
    }
    static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
        Memory& m = Of(user);
        if (count <= 0) return 0;
        const sf_count_t n = std::min(count, m.size - m.pos);
        if (n <= 0) return 0;
        std::memcpy(ptr, m.data + m.pos, static_cast<std::size_t>(n));
        m.pos += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* user) { return Of(user).pos; }
};

SF_VIRTUAL_IO g_memoryIo{&MemoryIo::Length, &MemoryIo::Seek, &MemoryIo::Read, &MemoryIo::Write,
                         &MemoryIo::Tell};

static_assert(sizeof(sf_count_t) == sizeof(std::int64_t));

}  // namespace

std::unique_ptr<SoundFile> SoundFile::Open(std::span<const std::uint8_t> bytes, std::string& error) {
    std::unique_ptr<SoundFile> file(new SoundFile());
    file->m_memory =
        std::make_unique<Memory>(Memory{bytes.data(), static_cast<std::int64_t>(bytes.size()), 0});
    SF_INFO info{};
    file->m_file = sf_open_virtual(&g_memoryIo, SFM_READ, &info, file->m_memory.get());
    if (!file->m_file) {
        // A failed open leaves no handle to ask, so the null argument fetches the library's error
        // for the last open.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // Read divides by the channel count, so zero must not get past here. Returning null also
    // destroys `file`, whose destructor closes the handle.
    if (info.channels < 1 || info.samplerate < 1) {
        error = "the file names no channels or no sample rate";
        return nullptr;
    }
    file->m_frames = info.frames;
    file->m_channels = info.channels;
    file->m_sampleRate = info.samplerate;
    return file;
}

SoundFile::~SoundFile() {
    // This runs before the members are destroyed, so the cursor still exists if the library uses
    // its callbacks while closing.
    if (m_file) sf_close(m_file);
}

std::size_t SoundFile::Read(std::span<float> out) {
    // Rounds down to whole frames: room for 7 floats in stereo reads 3 frames and leaves the last
    // float untouched.
    const sf_count_t frames = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(m_channels));
    if (frames == 0) return 0;
    const sf_count_t got = sf_readf_float(m_file, out.data(), frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool SoundFile::Seek(std::int64_t frame) {
    return sf_seek(m_file, frame, SEEK_SET) == frame;
}

}  // namespace Engine
