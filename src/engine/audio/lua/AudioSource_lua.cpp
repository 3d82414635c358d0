/*
 * Exposes the sound source component to scripts. The properties go through AudioSource's own
 * getters and setters, so its volume clamping and its stop on a clip change hold for scripts too.
 */
#include <memory>

#include "engine/audio/AudioBehaviour.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/lua/Register.h"

void Register_AudioSource(Engine::Lua::Binder& b) {
    using Engine::AudioClip;
    using Engine::AudioSource;
    // The behaviour base of sound components, then the source on it (with the behaviour's members).
    b.Class<Engine::AudioBehaviour>("UnityEngine", "AudioBehaviour").Base<Engine::Behaviour>();
    // The clip setter receives a plain pointer, and shared_from_this joins the clip's existing
    // ownership instead of starting a second count. A null pointer clears the clip, which also
    // stops a source that was playing or paused.
    b.Class<AudioSource>("UnityEngine", "AudioSource")
        .Base<Engine::AudioBehaviour>()
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Property(
            "clip", [](const AudioSource& s) { return s.clip(); },
            [](AudioSource& s, AudioClip* clip) { s.SetClip(clip ? clip->shared_from_this() : nullptr); })
        .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
        .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
        .Property("time", &AudioSource::time, &AudioSource::SetTime)
        .Property("isPlaying", &AudioSource::isPlaying);
}
