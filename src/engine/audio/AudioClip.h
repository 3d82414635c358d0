#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Engine {

class SoundFile;

// What AudioClip::Load accepts.
struct AudioClipLimits {
    // Sounds longer than this are streamed from their bytes while they play rather than decoded
    // whole (long music would otherwise hold tens of megabytes of samples).
    double streamAboveSeconds = 60;
    int maxChannels = 8;
    int maxSampleRate = 384000;
    // Samples (frames × channels) a decoded clip may hold.
    std::int64_t maxDecodedSamples = std::int64_t{32} << 20;
};

// A sound: interleaved float samples with a channel count and a rate, either decoded whole or
// streamed. A streamed clip is read as it plays through two callbacks: one that fills a buffer of
// samples on request, one told where the next read starts (at the start of a play and at each loop).
// The callbacks of a streamed clip run on the thread that mixes the output (the device's own thread
// with a real device), so they must not touch the scene; one source at a time plays a streamed clip.
class AudioClip : public std::enable_shared_from_this<AudioClip> {
public:
    // Fills the span with the next interleaved samples; what it leaves untouched is silence.
    using PCMReaderCallback = std::function<void(std::span<float> data)>;
    // The frame the next read starts at.
    using PCMSetPositionCallback = std::function<void(int position)>;

    // A clip of `lengthSamples` frames. Not streamed: the samples are zero, or read once now from
    // the reader when one is given. Null (with an error in the log) for a length, channel count or
    // rate out of range, or a streamed clip without a reader.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, PCMReaderCallback reader = {},
                                             PCMSetPositionCallback setPosition = {});
    // Decodes a sound file's bytes. Null, with one error line naming the clip, when they are not a
    // sound, hold no samples or exceed the limits; a file damaged part way gives what came before.
    static std::shared_ptr<AudioClip> Load(std::span<const std::uint8_t> bytes, std::string name,
                                           const AudioClipLimits& limits = {});

    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return m_name; }
    // Frames (one sample per channel).
    int samples() const { return m_samples; }
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    float length() const { return static_cast<float>(m_samples) / static_cast<float>(m_frequency); }
    bool streamed() const { return m_streamed; }

    // Copies interleaved samples from frame `offsetSamples` on (wrapping at the end, as the engine's
    // clips do); false for a streamed clip or an offset outside the clip.
    bool GetData(std::span<float> data, int offsetSamples) const;
    // Writes interleaved samples from frame `offsetSamples` on, wrapping; false for a streamed clip
    // or an offset outside the clip. Meant for clips that are not playing.
    bool SetData(std::span<const float> data, int offsetSamples);

    // The mixer's side. The decoded samples, interleaved (empty for a streamed clip).
    const std::vector<float>& data() const { return m_data; }
    // A streamed clip's next samples; what the reader leaves is silence.
    void ReadStream(std::span<float> out);
    void SetStreamPosition(int frame);

private:
    AudioClip(std::string name, int samples, int channels, int frequency, bool streamed);

    std::string m_name;
    int m_samples;
    int m_channels;
    int m_frequency;
    bool m_streamed;
    std::vector<float> m_data;
    PCMReaderCallback m_reader;
    PCMSetPositionCallback m_setPosition;
    // A streamed sound file keeps its bytes and its reader.
    std::shared_ptr<const std::vector<std::uint8_t>> m_fileBytes;
    std::unique_ptr<SoundFile> m_file;
};

}  // namespace Engine
