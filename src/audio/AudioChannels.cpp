/*
 * Builds the pool of channel objects and routes requests to them. A play request takes the first
 * channel that is not playing or, for music, one chosen by number; stopping, pausing and volume
 * changes walk the lists. Initialize has to run first, because until then the lists are empty and
 * requests find no channel. The lists hold references that are tested before use.
 */
#include "audio/AudioChannels.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "runtime/GameLogger.h"

void AudioChannels::Initialize() {
    // Cleared so that a second call does not append another twelve channels to the old ones.
    m_soundList.clear();
    m_musicList.clear();
    m_rootObj = Engine::GameObject::Create("AudioChannelRoot");
    auto make = [this](const std::string& name) {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetParent(m_rootObj->transform(), false);
        return Engine::Ref<AudioChannelItem>(go->AddComponent<AudioChannelItem>());
    };
    for (int i = 0; i < SOUND_CHANNEL_CNT; ++i)
        m_soundList.push_back(make("SoundChannel_" + std::to_string(i)));
    for (int i = 0; i < MUSIC_CHANNEL_CNT; ++i)
        m_musicList.push_back(make("MusicChannel_" + std::to_string(i)));
}

void AudioChannels::PlaySound(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn) {
    if (AudioChannelItem* channel = GetIdleSoundChannel()) channel->Play(std::move(clip), loop, fadeIn);
}

AudioChannelItem* AudioChannels::GetIdleSoundChannel() const {
    // Searched in list order: with channels 0 and 1 playing, the next sound goes to channel 2.
    for (const auto& channel : m_soundList) {
        if (channel && !channel->IsPlaying()) return channel.get();
    }
    return nullptr;
}

void AudioChannels::PlayMusic(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn,
                              std::int32_t channelId, bool pauseOther) {
    if (pauseOther) {
        for (std::size_t i = 0; i < m_musicList.size(); ++i) {
            // The requested channel is left alone, as Play replaces its clip anyway. For channelId
            // 2, channels 0, 1 and 3 stop; -1 equals no index, so all four stop.
            if (static_cast<std::int32_t>(i) != channelId && m_musicList[i]) m_musicList[i]->Stop(false);
        }
    }
    if (AudioChannelItem* channel = GetIdleMusicChannel(channelId))
        channel->Play(std::move(clip), loop, fadeIn);
}

AudioChannelItem* AudioChannels::GetIdleMusicChannel(std::int32_t channel) const {
    if (channel == -1) {
        for (const auto& item : m_musicList) {
            if (item && !item->IsPlaying()) return item.get();
        }
        return nullptr;
    }
    // A channel asked for by number is returned even while it plays, so new music replaces the old
    // there. The size check covers a call before Initialize, which gives null without an error
    // message.
    if (channel >= 0 && channel < MUSIC_CHANNEL_CNT) {
        return static_cast<std::size_t>(channel) < m_musicList.size()
                   ? m_musicList[static_cast<std::size_t>(channel)].get()
                   : nullptr;
    }
    GameLogger::LogError("GetIdleMusicChannel Error, channel: " + std::to_string(channel));
    return nullptr;
}

void AudioChannels::StopSound(const std::shared_ptr<Engine::AudioClip>& clip) {
    for (const auto& channel : m_soundList) {
        // Clips are compared by pointer, so the caller must pass the same clip object that was
        // played. curClip stays set after a channel stops, hence the IsPlaying test.
        if (channel && channel->IsPlaying() && channel->curClip == clip) channel->Stop(false);
    }
}

void AudioChannels::PauseSound(const std::shared_ptr<Engine::AudioClip>& clip) {
    for (const auto& channel : m_soundList) {
        if (channel && channel->IsPlaying() && channel->curClip == clip) channel->Pause(false);
    }
}

void AudioChannels::StopAll() {
    for (const auto& channel : m_soundList) {
        if (channel) channel->Stop(false);
    }
    for (const auto& channel : m_musicList) {
        if (channel) channel->Stop(false);
    }
}

void AudioChannels::UpdateSoundVolume(float factor) {
    for (const auto& channel : m_soundList) {
        // Idle channels take the factor too, so a sound started on one later already plays at the
        // right volume.
        if (channel) channel->UpdateVolume(factor);
    }
}

void AudioChannels::UpdateMusicVolume(float factor) {
    for (const auto& channel : m_musicList) {
        if (channel) channel->UpdateVolume(factor);
    }
}
