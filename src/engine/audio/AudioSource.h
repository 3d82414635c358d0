#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/AudioBehaviour.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/ComponentFields.h"

namespace Engine {

class AudioClip;

// Plays a clip on the output: Play, Stop, Pause and UnPause, with looping and a volume. isPlaying
// turns false when a clip that does not loop has played to its end (paused counts as not playing).
// Disabling the source stops it.
class AudioSource : public AudioBehaviour {
public:
    AudioSource() = default;

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    // A new clip stops the one playing.
    void SetClip(std::shared_ptr<AudioClip> clip);

    // Starts the clip from its start (or from `time` when it was set while stopped). Without a clip,
    // or on a disabled source, nothing plays (a warning says so for the disabled source).
    void Play();
    void Stop();
    void Pause();
    void UnPause();

    bool loop() const { return m_loop; }
    void SetLoop(bool loop);
    // 0 to 1; other values are clamped.
    float volume() const { return m_volume; }
    void SetVolume(float volume);

    bool isPlaying() const;
    // The play position in seconds of the clip.
    float time() const;
    void SetTime(float seconds);

    // What templates may set: "loop" and "volume".
    static void Fields(FieldTable<AudioSource>& f);

    void OnDisable() override;
    void OnDestroy() override;

private:
    enum class State : std::uint8_t { Stopped, Playing, Paused };

    // The voice on the current output (made again after the output was restarted).
    AudioMixer::VoiceId Voice() const;
    bool Ended() const;

    std::shared_ptr<AudioClip> m_clip;
    bool m_loop = false;
    float m_volume = 1;
    State m_state = State::Stopped;
    std::int64_t m_startFrame = 0;  // where the next Play starts
    std::int64_t m_playFrame = 0;   // where the last Play started
    mutable AudioMixer::VoiceId m_voice = 0;
    mutable std::uint32_t m_epoch = 0;
    mutable std::shared_ptr<const VoiceStatus> m_status;
    std::uint32_t m_generation = 0;
};

}  // namespace Engine
