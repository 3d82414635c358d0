#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace Engine {
class AudioClip;
class AudioSource;
}  // namespace Engine

// One channel of the pool: an engine audio source with its own base volume, fading in and out over
// routines. What is heard is the base volume times the factor last applied to the channel.
class AudioChannelItem : public Engine::Behaviour {
public:
    enum class AudioType { Sound = 0, Music = 1 };

    void Awake() override;

    // Plays the clip from its start. With fadeIn the base volume rises from 0 to 1 over 51 steps of
    // 0.01 seconds; without, any fade stops and the base volume is 1.
    void Play(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn);
    // Without fadeOut the source stops (pauses) at once and a running fade goes on; with it the base
    // volume falls to 0 first.
    void Stop(bool fadeOut);
    void Pause(bool fadeOut);
    void StopFade();
    bool IsPlaying() const;
    void UpdateVolume(float factor);

    float baseVolume() const { return m_baseVolume; }
    const Engine::Ref<Engine::AudioSource>& source() const { return m_source; }

    AudioType audioType = AudioType::Sound;
    std::shared_ptr<Engine::AudioClip> curClip;

private:
    void SetBaseVolume(float volume);
    Engine::Routine FadeIn();
    Engine::Routine FadeOut(bool pause);

    Engine::Ref<Engine::AudioSource> m_source;
    float m_baseVolume = 1;
    float m_factor = 1;
    Engine::Coroutine m_fadeItr;
};
