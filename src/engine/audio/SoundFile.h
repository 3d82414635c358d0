#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct sf_private_tag;

namespace Engine {

// A sound file read by libsndfile straight from bytes in memory (a bundle entry, a built-in
// resource): WAV, FLAC, Ogg Vorbis, MP3 and whatever else the library was built with. The bytes must
// outlive the reader.
class SoundFile {
public:
    // Null when the bytes are not a sound the library reads; `error` then says why.
    static std::unique_ptr<SoundFile> Open(std::span<const std::uint8_t> bytes, std::string& error);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // As the file's header says; `frames` may be a guess (or huge) for damaged or unusual files.
    std::int64_t frames() const { return m_frames; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }

    // Reads up to out.size() / channels() frames of interleaved samples in [-1, 1]; answers the frames
    // read, 0 at the end (or on a decoding error, which ends the sound there).
    std::size_t Read(std::span<float> out);
    // Moves to a frame; false when the file cannot seek there.
    bool Seek(std::int64_t frame);

    // The read position over the bytes, as the library's callbacks see it.
    struct Memory {
        const std::uint8_t* data;
        std::int64_t size;
        std::int64_t pos;
    };

private:
    SoundFile() = default;

    std::unique_ptr<Memory> m_memory;
    sf_private_tag* m_file = nullptr;
    std::int64_t m_frames = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
};

}  // namespace Engine
