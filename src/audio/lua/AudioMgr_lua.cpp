#include "audio/AudioMgr.h"
#include "audio/lua/Register.h"

// Named sounds and music for the scripts, by the names of the audio table. One manager per process:
// scripts reach it as AudioMgr.instance.
void Register_AudioMgr(Engine::Lua::Binder& b) {
    b.Class<AudioMgr>("", "AudioMgr")
        .Doc("Plays the game's sounds and music by audio table name.")
        .StaticProperty("instance", [] { return &AudioMgr::instance(); })
        .Method("PlaySound", &AudioMgr::PlaySound)
        .Args({"audioName"})
        .Method("PlaySoundEx", &AudioMgr::PlaySoundEx)
        .Args({"audioName", "loop", "fadeIn"})
        .Method("PlayMusic", &AudioMgr::PlayMusic)
        .Args({"audioName", "loop", "fadeIn", "pauseOther"})
        .Method("StopSound", &AudioMgr::StopSound)
        .Args({"audioName"})
        .Method("PauseSound", &AudioMgr::PauseSound)
        .Args({"audioName"})
        .Method("StopAll", &AudioMgr::StopAll)
        .Method("UpdateSoundVolume", &AudioMgr::UpdateSoundVolume)
        .Args({"factor"})
        .Method("UpdateMusicVolume", &AudioMgr::UpdateMusicVolume)
        .Args({"factor"})
        .Property("soundVolumeFactor", &AudioMgr::soundVolumeFactor)
        .Property("musicVolumeFactor", &AudioMgr::musicVolumeFactor);
}
