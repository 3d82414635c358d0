/*
 * Opens SDL's default output and lets SDL's audio thread pull blocks from the mixer. The device
 * opens paused, and Start sets the pointers the callback reads before it lets the device run. The
 * subsystem init in the constructor is matched by one quit, made there if opening fails and in
 * Close otherwise.
 */
#include "engine/audio/sdl/SdlAudioDevice.h"

#include <SDL.h>

#include <cstring>

#include "engine/audio/AudioCapture.h"
#include "engine/audio/AudioMixer.h"

namespace Engine {

SdlAudioDevice::SdlAudioDevice(int sampleRate, int channels) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw AudioDeviceError(std::string("no audio output: ") + SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request; SDL converts the format and channels itself, so
    // the callback can treat its buffer as floats.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        // Copied before the quit, since later SDL calls may replace the error text.
        std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw AudioDeviceError("no audio output: " + reason);
    }
    m_sampleRate = have.freq;
    m_channels = have.channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    m_driver = driver ? driver : "";
}

SdlAudioDevice::~SdlAudioDevice() {
    Close();
}

void SdlAudioDevice::Start(AudioMixer* mixer, AudioCapture* capture) {
    // The lock keeps the callback out between the two assignments, so it sees both new pointers or
    // neither.
    SDL_LockAudioDevice(m_device);
    m_mixer = mixer;
    m_capture = capture;
    SDL_UnlockAudioDevice(m_device);
    SDL_PauseAudioDevice(m_device, 0);
}

void SdlAudioDevice::Close() {
    // The destructor calls this too; the zero id makes a second call do nothing and keeps the
    // subsystem quit from running twice.
    if (m_device == 0) return;
    // Closing waits for a callback in progress, so the mixer is free when this returns.
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_mixer = nullptr;
    m_capture = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* user, std::uint8_t* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    // SDL gives the length in bytes: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024 frames.
    const std::size_t frames =
        static_cast<std::size_t>(len) / (sizeof(float) * static_cast<std::size_t>(self->m_channels));
    if (!self->m_mixer) {
        std::memset(stream, 0, static_cast<std::size_t>(len));
        return;
    }
    auto* out = reinterpret_cast<float*>(stream);
    self->m_mixer->Mix(out, frames);
    if (self->m_capture) self->m_capture->Write(out, frames);
}

}  // namespace Engine
