#pragma once

#include <memory>
#include <string>

#include "audio/AudioCache.h"
#include "audio/AudioCfg.h"
#include "audio/AudioChannels.h"

// Named sounds and music on the channel pool. Names go through the audio table to a clip's resource
// id (and for music a channel); clips load once and stay cached. The sound and music volume factors
// scale every channel of their kind and are kept in the stored preferences. Main thread only.
class AudioMgr {
public:
    static constexpr const char* kSoundVolumeKey = "SOUND_VOLUME_FACTOR";
    static constexpr const char* kMusicVolumeKey = "MUSIC_VOLUME_FACTOR";

    static AudioMgr& instance();

    // Loads the table, makes the channels and applies the stored factors (1 when none is stored).
    void Init();
    void UpdateSoundVolume(float factor);
    void UpdateMusicVolume(float factor);

    void PlaySound(const std::string& audioName);
    void PlaySoundEx(const std::string& audioName, bool loop, bool fadeIn);
    void PlayMusic(const std::string& audioName, bool loop, bool fadeIn, bool pauseOther);
    // The sound channels playing the name's clip, at once; nothing for a name never loaded.
    void StopSound(const std::string& audioName);
    void PauseSound(const std::string& audioName);
    void StopAll();
    const AudioCfgItem* GetCfgItem(const std::string& audioName) const;

    float soundVolumeFactor() const { return m_soundVolumeFactor; }
    float musicVolumeFactor() const { return m_musicVolumeFactor; }

    // Forgets the table, the channels, the cache and the factors (tests).
    static void ResetForTests();

    AudioCfg m_cfg;
    AudioChannels m_channalMgr;
    AudioCache m_cache{m_cfg};
    float m_soundVolumeFactor = 1;
    float m_musicVolumeFactor = 1;

private:
    AudioMgr() = default;
};
