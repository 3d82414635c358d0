#pragma once

#include <string>

struct sf_private_tag;

namespace Engine {

// Records what is mixed, as it would reach the speakers, into a WAV file of 32-bit float samples.
class AudioCapture {
public:
    // Throws AudioDeviceError when the file cannot be made.
    AudioCapture(const std::string& path, int sampleRate, int channels);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // From the mixing thread: interleaved frames.
    void Write(const float* samples, std::size_t frames);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    sf_private_tag* m_file = nullptr;
};

}  // namespace Engine
