#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/AudioDevice.h"

namespace Engine {

// The speakers, through SDL2's audio (the driver SDL picks, or SDL_AUDIODRIVER's). The mixer runs in
// SDL's callback on the device's thread.
class SdlAudioDevice : public AudioDevice {
public:
    // Opens the default output at the asked rate and channels (SDL may give another rate); throws
    // AudioDeviceError with SDL's reason when there is none.
    SdlAudioDevice(int sampleRate, int channels);
    ~SdlAudioDevice() override;

    const char* name() const override { return "sdl"; }
    int sampleRate() const override { return m_sampleRate; }
    int channels() const override { return m_channels; }
    void Start(AudioMixer* mixer, AudioCapture* capture) override;
    void Close() override;

    // SDL's name of the driver in use ("pulseaudio", "alsa", "disk", ...).
    const std::string& driver() const { return m_driver; }

private:
    static void Callback(void* user, std::uint8_t* stream, int len);

    std::uint32_t m_device = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    std::string m_driver;
    AudioMixer* m_mixer = nullptr;
    AudioCapture* m_capture = nullptr;
};

}  // namespace Engine
