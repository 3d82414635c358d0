/*
 * Writes mixed blocks to a float WAV file through libsndfile; the file stays open from
 * construction until destruction or the first failed write.
 */
#include "engine/audio/AudioCapture.h"

#include <sndfile.h>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Debug.h"

namespace Engine {

AudioCapture::AudioCapture(const std::string& path, int sampleRate, int channels) : m_path(path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    m_file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle yet, libsndfile reports the failed open through the null argument.
    if (!m_file)
        throw AudioDeviceError("cannot write the audio capture " + path + ": " + sf_strerror(nullptr));
}

AudioCapture::~AudioCapture() {
    if (m_file) sf_close(m_file);
}

void AudioCapture::Write(const float* samples, std::size_t frames) {
    if (!m_file || frames == 0) return;
    // A short count means failure: closing and clearing the handle makes later blocks return
    // early, so the error is logged once.
    if (sf_writef_float(m_file, samples, static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames)) {
        Debug::LogError("the audio capture " + m_path + " stopped: " + sf_strerror(m_file));
        sf_close(m_file);
        m_file = nullptr;
    }
}

}  // namespace Engine
