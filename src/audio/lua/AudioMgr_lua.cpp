#include "audio/AudioMgr.h"
#include "audio/lua/Register.h"

// Named sounds and music for the scripts, by the names of the audio table. One manager per process:
// scripts reach it as AudioMgr.instance.
void Register_AudioMgr(Engine::Lua::Binder& b) {
    b.Class<AudioMgr>("", "AudioMgr")
        .StaticProperty("instance", [] { return &AudioMgr::instance(); })
        .Method("PlaySound", &AudioMgr::PlaySound)
        .Method("PlaySoundEx", &AudioMgr::PlaySoundEx)
        .Method("PlayMusic", &AudioMgr::PlayMusic)
        .Method("StopSound", &AudioMgr::StopSound)
        .Method("PauseSound", &AudioMgr::PauseSound)
        .Method("StopAll", &AudioMgr::StopAll)
        .Method("UpdateSoundVolume", &AudioMgr::UpdateSoundVolume)
        .Method("UpdateMusicVolume", &AudioMgr::UpdateMusicVolume)
        .Property("soundVolumeFactor", &AudioMgr::soundVolumeFactor)
        .Property("musicVolumeFactor", &AudioMgr::musicVolumeFactor);
}
