#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace Engine {

// The headless output: nothing is heard, but the mixer runs by the frame clock (unscaled time), so
// sources advance and end as they would on a speaker, and a capture records the sound. Always
// available; the tests' output.
class NullAudioDevice : public AudioDevice {
public:
    NullAudioDevice(int sampleRate, int channels);

    const char* name() const override { return "null"; }
    int sampleRate() const override { return m_sampleRate; }
    int channels() const override { return m_channels; }
    void Start(AudioMixer* mixer, AudioCapture* capture) override;
    // Mixes the frames between the last sync and the clock's present.
    void Sync() override;
    void Close() override;

    std::int64_t framesMixed() const { return m_mixed; }

private:
    int m_sampleRate;
    int m_channels;
    AudioMixer* m_mixer = nullptr;
    AudioCapture* m_capture = nullptr;
    double m_base = 0;  // the clock's time at frame 0 of the output
    std::int64_t m_mixed = 0;
    std::vector<float> m_block;
};

}  // namespace Engine
