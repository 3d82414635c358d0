#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

class AudioClip;

// What the mixing side tells the main thread about one voice, read without a lock.
struct VoiceStatus {
    // The play (its generation) that reached the end of a clip that does not loop.
    std::atomic<std::uint32_t> endedGeneration{0};
    // The last play (its generation) the mixer has begun; until then the position is an older one.
    std::atomic<std::uint32_t> startedGeneration{0};
    // The frame of the clip being played, for the source's time.
    std::atomic<std::int64_t> position{0};
};

// Sums every playing voice into the output: per-voice volume, conversion from the clip's rate to the
// output's (linear interpolation), mono spread to both sides, and a soft limiter that bends peaks
// under full scale instead of letting them wrap or clip flat.
//
// The main thread sends commands, which wait in a queue taken under a short lock at the start of
// each Mix; the thread that mixes (a device's callback) never waits for the main thread beyond that,
// and the main thread never waits for a device.
class AudioMixer {
public:
    using VoiceId = std::uint32_t;

    AudioMixer(int sampleRate, int channels);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

    // Main thread.
    VoiceId AddVoice();
    std::shared_ptr<const VoiceStatus> status(VoiceId id) const;
    void Play(VoiceId id, std::shared_ptr<AudioClip> clip, std::uint32_t generation, bool loop, float volume,
              std::int64_t startFrame);
    void Stop(VoiceId id);
    void Pause(VoiceId id);
    void Resume(VoiceId id);
    void SetVolume(VoiceId id, float volume);
    void SetLoop(VoiceId id, bool loop);
    void Seek(VoiceId id, std::int64_t frame);
    void RemoveVoice(VoiceId id);

    // The mixing thread: `frames` frames of interleaved float output.
    void Mix(float* out, std::size_t frames);

    // The limiter's curve: the identity below kKnee, then a smooth bend that stays under 1.
    static float Limit(float x);
    static constexpr float kKnee = 0.8f;

private:
    enum class Op : std::uint8_t { Add, Play, Stop, Pause, Resume, Volume, Loop, Seek, Remove };
    struct Command {
        Op op = Op::Stop;
        VoiceId id = 0;
        std::shared_ptr<AudioClip> clip = {};
        std::shared_ptr<VoiceStatus> status = {};
        std::uint32_t generation = 0;
        bool flag = false;
        float volume = 1;
        std::int64_t frame = 0;
    };
    struct Voice;

    void Send(Command command);
    void Apply(Command& command);
    Voice* Find(VoiceId id);
    void MixVoice(Voice& v, float* out, std::size_t frames);
    void StartAt(Voice& v, std::int64_t frame);

    const int m_sampleRate;
    const int m_channels;

    // The main thread's side.
    VoiceId m_nextId = 1;
    std::vector<std::pair<VoiceId, std::shared_ptr<VoiceStatus>>> m_statuses;

    std::mutex m_queueMutex;
    std::vector<Command> m_queue;

    // The mixing thread's side.
    std::vector<Command> m_taken;
    std::vector<std::unique_ptr<Voice>> m_voices;
    std::vector<float> m_stream;  // a streamed clip's samples, read per block
};

}  // namespace Engine
