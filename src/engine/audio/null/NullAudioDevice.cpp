/*
 * Drives the mixer from the engine's clock on the calling thread: Sync turns the time since m_base
 * into a total frame count and mixes until m_mixed reaches it. The samples go to the capture when
 * there is one and are otherwise overwritten by the next block.
 */
#include "engine/audio/null/NullAudioDevice.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioCapture.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Time.h"

namespace Engine {

NullAudioDevice::NullAudioDevice(int sampleRate, int channels)
    : m_sampleRate(sampleRate), m_channels(channels) {}

void NullAudioDevice::Start(AudioMixer* mixer, AudioCapture* capture) {
    m_mixer = mixer;
    m_capture = capture;
    m_base = Time::unscaledTimeAsDouble();
    m_mixed = 0;
}

void NullAudioDevice::Sync() {
    if (!m_mixer) return;
    const double now = Time::unscaledTimeAsDouble();
    // Counting from the base rather than from the last sync keeps rounding errors from adding up.
    // At 48000 Hz, 0.05 s after the base gives 2400 frames, mixed from zero as 1024, 1024 and 352.
    auto target = static_cast<std::int64_t>(std::llround((now - m_base) * m_sampleRate));
    if (target < m_mixed) {
        // The clock started again (a new player): the output goes on from where it was.
        m_base = now - static_cast<double>(m_mixed) / m_sampleRate;
        return;
    }
    constexpr std::int64_t kBlock = 1024;
    m_block.resize(static_cast<std::size_t>(kBlock * m_channels));
    while (m_mixed < target) {
        const std::int64_t n = std::min(kBlock, target - m_mixed);
        m_mixer->Mix(m_block.data(), static_cast<std::size_t>(n));
        if (m_capture) m_capture->Write(m_block.data(), static_cast<std::size_t>(n));
        m_mixed += n;
    }
}

void NullAudioDevice::Close() {
    // Mixes the time still owed while the pointers are set, so a capture gets the tail.
    Sync();
    m_mixer = nullptr;
    m_capture = nullptr;
}

}  // namespace Engine
