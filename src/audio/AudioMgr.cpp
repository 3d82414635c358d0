/*
 * Turns an audio name into a clip and hands it to the channel pool, which does the playing. Play
 * calls fetch the clip through the cache and do nothing when none comes back, while stop and pause
 * calls ask only for a clip the cache already has. A volume change goes to the field, the channels
 * and the stored preferences, in that order. Init has to come before the other calls, since they
 * rely on the table and the channels it sets up.
 */
#include "audio/AudioMgr.h"

#include "engine/core/PlayerPrefs.h"
#include "engine/core/Services.h"
#include "runtime/GameLogger.h"

namespace {

void Store(const char* key, float factor) {
    try {
        Engine::PlayerPrefs::SetFloat(key, factor);
    } catch (const Engine::PlayerPrefsError& e) {
        // The factor still applies for this run.
        GameLogger::LogError(std::string("cannot store ") + key + ": " + e.what());
    }
}

}  // namespace

AudioMgr& AudioMgr::instance() {
    return Engine::Services::Get<AudioMgr>([] { return new AudioMgr(); });
}

void AudioMgr::ResetForTests() {
    Engine::Services::Drop<AudioMgr>();
}

void AudioMgr::Init() {
    AudioCache::RegisterClipLoader();
    m_cfg.Initialize();
    m_channalMgr.Initialize();
    const float sound = Engine::PlayerPrefs::GetFloat(kSoundVolumeKey, 1.0f);
    const float music = Engine::PlayerPrefs::GetFloat(kMusicVolumeKey, 1.0f);
    // Runs after the channels are made, so the stored factor reaches them. It also writes the
    // factor back, so a first run stores 1.
    UpdateSoundVolume(sound);
    UpdateMusicVolume(music);
}

void AudioMgr::UpdateSoundVolume(float factor) {
    m_soundVolumeFactor = factor;
    m_channalMgr.UpdateSoundVolume(factor);
    Store(kSoundVolumeKey, factor);
}

void AudioMgr::UpdateMusicVolume(float factor) {
    m_musicVolumeFactor = factor;
    m_channalMgr.UpdateMusicVolume(factor);
    Store(kMusicVolumeKey, factor);
}

void AudioMgr::PlaySound(const std::string& audioName) {
    PlaySoundEx(audioName, false, false);
}

void AudioMgr::PlaySoundEx(const std::string& audioName, bool loop, bool fadeIn) {
    if (auto clip = m_cache.GetAudioClip(audioName)) m_channalMgr.PlaySound(std::move(clip), loop, fadeIn);
}

void AudioMgr::PlayMusic(const std::string& audioName, bool loop, bool fadeIn, bool pauseOther) {
    // Music needs the table row as well as the clip, because the row names the channel; -1 there
    // takes the first idle one.
    const AudioCfgItem* row = m_cfg.GetAudioCfg(audioName);
    if (!row) return;
    if (auto clip = m_cache.GetAudioClip(audioName))
        m_channalMgr.PlayMusic(std::move(clip), loop, fadeIn, row->channel, pauseOther);
}

void AudioMgr::StopSound(const std::string& audioName) {
    // A name never loaded cannot be playing, so nothing is loaded just to stop it.
    if (auto clip = m_cache.GetExistAudioClip(audioName)) m_channalMgr.StopSound(clip);
}

void AudioMgr::PauseSound(const std::string& audioName) {
    if (auto clip = m_cache.GetExistAudioClip(audioName)) m_channalMgr.PauseSound(clip);
}

void AudioMgr::StopAll() {
    m_channalMgr.StopAll();
}

const AudioCfgItem* AudioMgr::GetCfgItem(const std::string& audioName) const {
    return m_cfg.GetAudioCfg(audioName);
}
