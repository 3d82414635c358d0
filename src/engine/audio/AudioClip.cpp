/*
 * Builds clips in two ways and serves their samples to the mixer. Create makes one from numbers
 * and optional callbacks; Load decodes a sound file into memory, or for a long one keeps a copy of
 * the bytes with an open reader. A decoded clip answers GetData and SetData from its sample
 * vector. A streamed one leaves that vector empty and is read through SetStreamPosition and
 * ReadStream, which go to the file or the callbacks, whichever the clip was made with.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>

#include "engine/audio/SoundFile.h"
#include "engine/core/Debug.h"

namespace Engine {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxFrequency = 384000;

// Guards Create only; Load checks against its own limits. A length above zero matters later: the
// mixer takes positions modulo the length when a clip loops.
bool CheckShape(const std::string& name, long long samples, int channels, int frequency) {
    if (samples <= 0 || channels < 1 || channels > kMaxChannels || frequency < 1 ||
        frequency > kMaxFrequency) {
        Debug::LogError("AudioClip '" + name + "': length " + std::to_string(samples) + ", " +
                        std::to_string(channels) + " channels at " + std::to_string(frequency) +
                        " Hz is not a clip (length above 0, 1 to 8 channels, 1 to 384000 Hz)");
        return false;
    }
    return true;
}

}  // namespace

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency, bool streamed)
    : m_name(std::move(name)),
      m_samples(samples),
      m_channels(channels),
      m_frequency(frequency),
      m_streamed(streamed) {}

// Defined here because destroying the unique_ptr needs the full SoundFile type, which the header
// only declares.
AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, PCMReaderCallback reader,
                                             PCMSetPositionCallback setPosition) {
    if (!CheckShape(name, lengthSamples, channels, frequency)) return nullptr;
    if (stream && !reader) {
        Debug::LogError("AudioClip '" + name + "': a streamed clip needs a reader callback");
        return nullptr;
    }
    // The product is taken in 64 bits since it can exceed an int. The limit of 268435456 samples
    // is 1 GiB of floats, or 134217728 stereo frames.
    if (!stream && static_cast<long long>(lengthSamples) * channels > (1LL << 28)) {
        Debug::LogError("AudioClip '" + name + "': too long to hold decoded; stream it");
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(
        new AudioClip(std::move(name), lengthSamples, channels, frequency, stream));
    if (stream) {
        clip->m_reader = std::move(reader);
        clip->m_setPosition = std::move(setPosition);
        return clip;
    }
    clip->m_data.assign(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.0f);
    // The reader fills the whole clip in one call on the caller's thread, and an exception from it
    // reaches the caller. The callbacks are not kept afterwards.
    if (reader) {
        if (setPosition) setPosition(0);
        reader(clip->m_data);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::span<const std::uint8_t> bytes, std::string name,
                                           const AudioClipLimits& limits) {
    // Holds the name by reference, so it must not be called after the name has been moved into a
    // clip.
    auto fail = [&name](const std::string& why) -> std::shared_ptr<AudioClip> {
        Debug::LogError("AudioClip '" + name + "': " + why + "; it plays as silence");
        return nullptr;
    };
    if (bytes.empty()) return fail("no bytes");
    std::string error;
    std::unique_ptr<SoundFile> file = SoundFile::Open(bytes, error);
    if (!file) return fail("not a sound file (" + error + ")");
    const int channels = file->channels(), rate = file->sampleRate();
    if (channels > limits.maxChannels || rate > limits.maxSampleRate)
        return fail(std::to_string(channels) + " channels at " + std::to_string(rate) +
                    " Hz is beyond what plays");
    if (file->frames() <= 0) return fail("no samples");

    const double seconds = static_cast<double>(file->frames()) / rate;
    // Seek(0) doubles as a test: a file that cannot seek could not loop as a stream, so it is
    // decoded whole instead. With the default limit a sound of exactly 60 seconds is decoded too,
    // as the comparison is strict.
    if (seconds > limits.streamAboveSeconds && file->frames() <= INT32_MAX && file->Seek(0)) {
        // The reader needs its own copy of the bytes: a bundle entry is not kept once loaded.
        auto owned = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        std::unique_ptr<SoundFile> reader = SoundFile::Open(*owned, error);
        if (!reader) return fail("not a sound file (" + error + ")");
        std::shared_ptr<AudioClip> clip(
            new AudioClip(std::move(name), static_cast<int>(file->frames()), channels, rate, true));
        // The reader works on these bytes, so the clip owns both. m_file is declared after
        // m_fileBytes and is therefore destroyed first.
        clip->m_fileBytes = std::move(owned);
        clip->m_file = std::move(reader);
        return clip;
    }

    // The header's length is a promise a damaged file may not keep: reserve no more than the limit
    // allows and stop where the decoding stops.
    const std::int64_t promised = file->frames() > INT64_MAX / channels
                                      ? INT64_MAX
                                      : file->frames() * static_cast<std::int64_t>(channels);
    std::vector<float> data;
    // The default limit of 33554432 samples reserves at most 128 MiB, whatever the header says.
    data.reserve(static_cast<std::size_t>(std::min(promised, limits.maxDecodedSamples)));
    constexpr std::size_t kChunkFrames = 16384;
    std::vector<float> chunk;
    for (;;) {
        const std::size_t room = static_cast<std::size_t>(limits.maxDecodedSamples) - data.size();
        // No room for another whole frame. A file that exactly fills the limit has met its
        // promised length and passes; otherwise the clip is refused rather than cut short.
        if (room < static_cast<std::size_t>(channels)) {
            if (data.size() >= static_cast<std::size_t>(promised)) break;
            return fail("longer than " + std::to_string(limits.maxDecodedSamples) + " samples");
        }
        const std::size_t frames = std::min(kChunkFrames, room / static_cast<std::size_t>(channels));
        const std::size_t at = data.size();
        // Grows by one chunk, then shrinks to what arrived: a stereo chunk adds 32768 floats, and
        // a read of 100 frames keeps 200 of them. A short read does not end the loop, only an
        // empty one does.
        data.resize(at + frames * static_cast<std::size_t>(channels));
        const std::size_t got = file->Read(std::span<float>(data).subspan(at));
        data.resize(at + got * static_cast<std::size_t>(channels));
        if (got == 0) break;
    }
    if (data.empty()) return fail("no samples could be decoded");
    const std::size_t frames = data.size() / static_cast<std::size_t>(channels);
    if (frames > static_cast<std::size_t>(INT32_MAX)) return fail("too long");
    std::shared_ptr<AudioClip> clip(
        new AudioClip(std::move(name), static_cast<int>(frames), channels, rate, false));
    // A file that broke off early would otherwise hold on to the space reserved for its promised
    // length.
    data.shrink_to_fit();
    clip->m_data = std::move(data);
    return clip;
}

// The offset check also ensures there is a sample to read. A span longer than the clip repeats it:
// six values from frame 3 of a four-frame mono clip are frames 3, 0, 1, 2, 3, 0.
bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    if (m_streamed || offsetSamples < 0 || offsetSamples >= m_samples) return false;
    const std::size_t total = m_data.size();
    std::size_t from = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(m_channels);
    for (float& s : data) {
        s = m_data[from];
        if (++from == total) from = 0;
    }
    return true;
}

// Takes no lock against the mixer, which reads the same vector. Data longer than the clip wraps
// and overwrites its own start: six values at frame 0 of a four-frame mono clip leave the last two
// in frames 0 and 1.
bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (m_streamed || offsetSamples < 0 || offsetSamples >= m_samples) return false;
    const std::size_t total = m_data.size();
    std::size_t to = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(m_channels);
    for (float s : data) {
        m_data[to] = s;
        if (++to == total) to = 0;
    }
    return true;
}

void AudioClip::ReadStream(std::span<float> out) {
    // Cleared first because a file or reader may fill only part of the span.
    std::fill(out.begin(), out.end(), 0.0f);
    if (m_file) {
        m_file->Read(out);
    } else if (m_reader) {
        try {
            m_reader(out);
        } catch (const std::exception& e) {
            // The mixer's thread has no frame to log into; a reader that fails gives silence.
            Debug::LogError("AudioClip '" + m_name + "': the reader failed: " + e.what());
        }
    }
}

void AudioClip::SetStreamPosition(int frame) {
    if (m_file) {
        m_file->Seek(frame);
    } else if (m_setPosition) {
        // An exception leaving the device's thread would end the process, so it is caught and
        // logged here; the stream then carries on from wherever the reader stands.
        try {
            m_setPosition(frame);
        } catch (const std::exception& e) {
            Debug::LogError("AudioClip '" + m_name + "': the position callback failed: " + e.what());
        }
    }
}

}  // namespace Engine
