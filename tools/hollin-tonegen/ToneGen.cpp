/*
 * Synthesises a stereo music loop and a mono bell sample by sample, then stores them through
 * libsndfile. Both generators are sums of sines shaped by one envelope function, with no random
 * input and no state kept between calls. The samples go to a writer that raises std::runtime_error
 * on failure. The Ogg file takes a second pass, which must come after the encoder has closed it:
 * each page gets a fixed serial and a new checksum.
 */
#include "hollin-tonegen/ToneGen.h"

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace Hollin::Tools {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Equal temperament: 12 semitones double the frequency, so 12 gives 880 Hz, 0 gives 440 and 3
// gives about 523.25.
double NoteHz(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Attack, then an exponential fall, and a short release to exact silence at the note's end.
double Envelope(double t, double length, double attack, double decay) {
    if (t < 0 || t >= length) return 0;
    const double rise = std::min(1.0, t / attack);
    // Falls in a straight line over the last 20 ms: 10 ms before the end the factor is 0.5. The
    // exponential alone never reaches zero; with a decay of 0.25 s it is still at 0.37 after a
    // 0.25 s note, and cutting it there would click.
    const double release = std::min(1.0, (length - t) / 0.02);
    return rise * std::exp(-t / decay) * release;
}

// A soft tone: the fundamental and two quieter overtones.
double Voice(double hz, double t) {
    return std::sin(kTau * hz * t) + 0.3 * std::sin(kTau * 2 * hz * t) + 0.1 * std::sin(kTau * 3 * hz * t);
}

// The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, no reflection, starting from 0.
std::uint32_t OggCrc(const std::uint8_t* data, std::size_t size) {
    // Built once, on the first call. Entry i is the remainder of byte i after eight shifts from
    // the top of the word; entry 1, for instance, is the polynomial itself, since its bit falls
    // out only on the eighth shift.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

// libsndfile gives each Ogg stream a random serial number; a fixed one makes the file the same on
// every run. Each page carries the serial (bytes 14..17) and a checksum over the page (22..25).
void FixOggSerial(const std::filesystem::path& file, std::uint32_t serial) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t at = 0;
    while (at + 27 <= bytes.size()) {
        std::uint8_t* page = bytes.data() + at;
        if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S')
            throw std::runtime_error("unexpected Ogg page layout in " + file.string());
        // A page is a 27-byte header, a table of `segments` lengths (at most 255) and the body,
        // whose size is the sum of those lengths. The sum is the only way to find where the next
        // page starts.
        const std::size_t segments = page[26];
        if (at + 27 + segments > bytes.size()) break;
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s)
            body += page[27 + s];
        const std::size_t size = 27 + segments + body;
        if (at + size > bytes.size()) throw std::runtime_error("truncated Ogg page in " + file.string());
        // Both fields are stored lowest byte first. The checksum field must be zero while the sum
        // is taken, and the new serial must already be in place, because the sum covers the whole
        // page including its header.
        for (int b = 0; b < 4; ++b) {
            page[14 + b] = static_cast<std::uint8_t>(serial >> (8 * b));
            page[22 + b] = 0;
        }
        const std::uint32_t crc = OggCrc(page, size);
        for (int b = 0; b < 4; ++b)
            page[22 + b] = static_cast<std::uint8_t>(crc >> (8 * b));
        at += size;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Samples are interleaved, so their count should be a multiple of `channels`. A negative
// `vorbisQuality` means the format has no such setting.
void Write(const std::filesystem::path& file, const std::vector<float>& samples, int channels, int format,
           double vorbisQuality) {
    SF_INFO info{};
    info.samplerate = ToneGen::kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + file.string() + ": " + sf_strerror(nullptr));
    // Has to come before the first samples are written, as the encoder is set up by then.
    if (vorbisQuality >= 0)
        sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &vorbisQuality, sizeof(vorbisQuality));
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_float(f, samples.data(), frames);
    // Closed before the count is checked, so the handle is released on the failing path too.
    sf_close(f);
    if (written != frames) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

std::vector<float> ToneGen::MusicLoop() {
    constexpr double kBeat = 0.5;  // 120 beats a minute
    constexpr int kSteps = 32;     // eighth notes over four bars: 8 seconds
    constexpr double kStep = kBeat / 2;
    // Semitones from A4 on a C major pentatonic; 99 is a rest.
    constexpr int kMelody[kSteps] = {3, 7, 10, 14, 12, 10, 7,  99, 5, 9, 12, 14, 12, 9, 5,  99,
                                     3, 7, 10, 15, 14, 12, 10, 7,  5, 7, 3,  99, 0,  3, -2, 99};
    constexpr int kBass[4] = {-21, -16, -19, -14};  // C2-ish roots, one per bar
    const auto frames = static_cast<std::size_t>(kSteps * kStep * kRate);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Frame 100000, for example, is t = 2.268 s: step 9, 0.018 s into it, and bar 1, 0.268 s
        // into that.
        const int step = static_cast<int>(t / kStep);
        const double inStep = t - step * kStep;
        double lead = 0;
        if (kMelody[step] != 99)
            lead = 0.22 * Envelope(inStep, kStep, 0.01, 0.25) * Voice(NoteHz(kMelody[step]), t);
        const int bar = step / 8;
        const double inBar = t - bar * 8 * kStep;
        const double bass =
            0.25 * Envelope(inBar, 8 * kStep, 0.03, 1.2) * std::sin(kTau * NoteHz(kBass[bar]) * t);
        // The melody leans left and the bass right, a little.
        out[2 * i] = static_cast<float>(0.6 * lead + 0.4 * bass + 0.4 * (lead + bass) * 0.5);
        // Summed up, left is 0.8 lead + 0.6 bass and right 0.6 lead + 0.8 bass. With the lead at
        // most 0.308 and the bass at most 0.25, both stay well inside ±1.
        out[2 * i + 1] = static_cast<float>(0.4 * lead + 0.6 * bass + 0.4 * (lead + bass) * 0.5);
    }
    return out;
}

std::vector<float> ToneGen::GreetChime() {
    constexpr double kLength = 0.9;
    const auto frames = static_cast<std::size_t>(kLength * kRate);
    std::vector<float> out(frames);
    // A bell's partials are not harmonic: these ratios ring like a small one.
    constexpr double kPartials[] = {1.0, 2.76, 5.4};
    constexpr double kLevels[] = {1.0, 0.4, 0.15};
    const double notes[] = {NoteHz(19), NoteHz(26)};  // E6 then B6
    const double starts[] = {0.0, 0.12};
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0;
        for (int n = 0; n < 2; ++n) {
            // Each note runs on its own clock, so its sines start at phase zero. Its envelope
            // length is shortened by its start, which brings both notes to silence together at 0.9
            // s. Higher partials die sooner: decays of 0.25, 0.125 and 0.083 s.
            const double local = t - starts[n];
            if (local < 0) continue;
            for (int p = 0; p < 3; ++p)
                s += kLevels[p] * Envelope(local, kLength - starts[n], 0.002, 0.25 / (p + 1)) *
                     std::sin(kTau * notes[n] * kPartials[p] * local);
        }
        // The levels add up to 1.55 a note, 3.1 for two, so 0.3 bounds the sum at 0.93 and 16-bit
        // output cannot clip.
        out[i] = static_cast<float>(0.3 * s);
    }
    return out;
}

void ToneGen::WriteDemoSounds(const std::string& folder) {
    const std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir);
    Write(dir / "DemoMusic.ogg", MusicLoop(), 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.4);
    FixOggSerial(dir / "DemoMusic.ogg", 0x486f6c6c);
    Write(dir / "Greet.wav", GreetChime(), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1);
}

void ToneGen::WriteChime(const std::string& file) {
    Write(file, GreetChime(), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1);
}

}  // namespace Hollin::Tools
