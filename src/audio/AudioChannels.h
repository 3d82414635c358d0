#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/AudioChannelItem.h"
#include "engine/core/Object.h"

namespace Engine {
class AudioClip;
class GameObject;
}  // namespace Engine

// The fixed pool of channels: eight for sounds and four for music, objects under "AudioChannelRoot".
// A channel is idle whenever its source is not playing.
class AudioChannels {
public:
    static constexpr int SOUND_CHANNEL_CNT = 8;
    static constexpr int MUSIC_CHANNEL_CNT = 4;

    // Makes the root and the twelve channel objects in the active scene.
    void Initialize();

    // On the first idle sound channel; dropped without a message when all are busy.
    void PlaySound(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn);
    AudioChannelItem* GetIdleSoundChannel() const;
    // pauseOther first stops every other music channel (all four for channel -1).
    void PlayMusic(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn, std::int32_t channelId,
                   bool pauseOther);
    // -1: the first idle music channel (null when all play); 0 to 3: that one; otherwise null after
    // an error.
    AudioChannelItem* GetIdleMusicChannel(std::int32_t channel) const;
    // At once, every sound channel playing the clip.
    void StopSound(const std::shared_ptr<Engine::AudioClip>& clip);
    void PauseSound(const std::shared_ptr<Engine::AudioClip>& clip);
    void StopAll();
    void UpdateSoundVolume(float factor);
    void UpdateMusicVolume(float factor);

    std::vector<Engine::Ref<AudioChannelItem>> m_soundList;
    std::vector<Engine::Ref<AudioChannelItem>> m_musicList;
    Engine::Ref<Engine::GameObject> m_rootObj;
};
