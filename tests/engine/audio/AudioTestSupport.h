#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace Testing {

// Sounds made for the tests and the measures of what the output recorded.
namespace Sound {

// A sine at `hz`, `seconds` long, with `amplitude`, as interleaved frames (the same on every channel).
inline std::vector<float> Tone(double hz, double seconds, int rate, int channels = 1,
                               float amplitude = 0.5f) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const float s = amplitude * static_cast<float>(
                                        std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = s;
    }
    return out;
}

// Writes samples with libsndfile in the given format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...) and
// answers the file's bytes.
inline std::vector<std::uint8_t> Encode(const std::vector<float>& samples, int rate, int channels, int format,
                                        const std::filesystem::path& file) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    sf_writef_float(f, samples.data(),
                    static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
    sf_close(f);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether this libsndfile writes (and so reads) the format.
inline bool Writable(int format, int rate = 44100, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

struct Recording {
    std::vector<float> samples;  // interleaved
    int rate = 0;
    int channels = 0;
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0; }
};

inline Recording ReadWav(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot read " + file.string() + ": " + sf_strerror(nullptr));
    Recording r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

// Root mean square of one channel over [from, to) seconds.
inline double Rms(const Recording& r, double from, double to, int channel = 0) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * r.rate);
    const auto b = std::min(r.frames(), static_cast<std::size_t>(to * r.rate));
    if (b <= a) return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double s =
            r.samples[i * static_cast<std::size_t>(r.channels) + static_cast<std::size_t>(channel)];
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(b - a));
}

// The largest magnitude over every channel in [from, to) seconds.
inline double Peak(const Recording& r, double from = 0, double to = 1e9) {
    const auto a =
        static_cast<std::size_t>(std::max(0.0, from) * r.rate) * static_cast<std::size_t>(r.channels);
    const auto b = std::min(r.samples.size(),
                            static_cast<std::size_t>(to * r.rate) * static_cast<std::size_t>(r.channels));
    double peak = 0;
    for (std::size_t i = a; i < b; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(r.samples[i])));
    return peak;
}

// The frequency of one channel over [from, to) seconds, from its upward zero crossings.
inline double Frequency(const Recording& r, double from, double to, int channel = 0) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from) * r.rate);
    const auto b = std::min(r.frames(), static_cast<std::size_t>(to * r.rate));
    auto at = [&](std::size_t i) {
        return r.samples[i * static_cast<std::size_t>(r.channels) + static_cast<std::size_t>(channel)];
    };
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        if (at(i - 1) < 0 && at(i) >= 0) {
            // Where the line between the two samples meets zero.
            const double x = static_cast<double>(i - 1) + at(i - 1) / (at(i - 1) - at(i));
            if (first < 0) first = x;
            last = x;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * r.rate / (last - first);
}

// The span of seconds in which the channel is louder than `threshold` (first and last such sample).
inline std::pair<double, double> Audible(const Recording& r, float threshold = 1e-3f, int channel = 0) {
    double first = -1, last = -1;
    for (std::size_t i = 0; i < r.frames(); ++i) {
        if (std::fabs(
                r.samples[i * static_cast<std::size_t>(r.channels) + static_cast<std::size_t>(channel)]) >
            threshold) {
            if (first < 0) first = static_cast<double>(i) / r.rate;
            last = static_cast<double>(i) / r.rate;
        }
    }
    return {first, last};
}

}  // namespace Sound
}  // namespace Testing
