// tools/stats/sound-report.py says where a captured WAV has sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Writes the lowest byte first, as WAV files need, whatever the host's byte order: 16 becomes 10
// 00 00 00 in hexadecimal.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

// A stereo file of 2 s at 8 kHz: a tone from 0.5 s to 0.8 s and from 1.5 s to the end, silence between.
std::string TwoTones(bool floats) {
    const int rate = 8000;
    std::string samples;
    // 16000 frames. The start of a tone is included and its end is not: frame 4000 (0.5 s) has
    // sound, frame 6400 (0.8 s) is silent again.
    for (int i = 0; i < 2 * rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool on = (t >= 0.5 && t < 0.8) || t >= 1.5;
        const double v = on ? 0.5 * std::sin(2 * M_PI * 440 * t) : 0.0;
        // The same sample goes to both channels, left and right interleaved frame by frame.
        for (int c = 0; c < 2; ++c) {
            if (floats) {
                const float f = static_cast<float>(v);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                Put32(samples, bits);
            } else {
                // Rounded to a signed value first, then cast to unsigned, which keeps the two's
                // complement bits of negative samples. An amplitude of 0.5 gives at most 16384,
                // well inside the 16-bit range.
                Put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
            }
        }
    }
    const int bits = floats ? 32 : 16;
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's header, 36 in all, plus the samples. With floats that is 36 + 128000.
    Put32(wav, static_cast<std::uint32_t>(36 + samples.size()));
    wav += "WAVEfmt ";
    Put32(wav, 16);
    // Format 3 is IEEE float and 1 is integer PCM.
    Put16(wav, floats ? 3 : 1);
    Put16(wav, 2);
    Put32(wav, rate);
    // Bytes per second, then bytes per frame: 64000 and 8 for floats, 32000 and 4 for integers.
    Put32(wav, static_cast<std::uint32_t>(rate * 2 * bits / 8));
    Put16(wav, static_cast<std::uint16_t>(2 * bits / 8));
    Put16(wav, static_cast<std::uint16_t>(bits));
    wav += "data";
    Put32(wav, static_cast<std::uint32_t>(samples.size()));
    return wav + samples;
}

TEST(SoundReport, FindsEachStretchOfSoundInFloatAndIntegerFiles) {
    Testing::TempDir dir;
    for (const bool floats : {true, false}) {
        dir.Write("tones.wav", TwoTones(floats));
        const std::string path = (dir / "tones.wav").string();
        Testing::ProgramResult r = Testing::RunProgram("python3", {HOLLIN_SOUND_REPORT, path});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(": 2.00 s, 8000 Hz, 2 channels, peak 0.50"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("sound from 0.50 s to 0.80 s, peak 0.50\n"), std::string::npos) << r.output;
        // The second tone has no silence after it, so this checks that a stretch still open at the
        // end of the file is reported, up to 2.00 s.
        EXPECT_NE(r.output.find("sound from 1.50 s to 2.00 s, peak 0.50\n"), std::string::npos) << r.output;

        r = Testing::RunProgram("python3", {HOLLIN_SOUND_REPORT, path, "--summary"});
        ASSERT_EQ(r.status, 0) << r.output;
        // The summary counts whole seconds that contain any sound. Each second here has a tone in
        // its later half, so both count although the sound lasts only 0.8 s.
        EXPECT_NE(r.output.find("2.0 s captured, sound in 2 of its 2 seconds, peak 0.50"), std::string::npos)
            << r.output;
    }
}

TEST(SoundReport, RefusesWhatIsNotAWavFile) {
    Testing::TempDir dir;
    const std::string good = TwoTones(true);
    // The first 36 bytes of a good file end exactly after the fmt chunk, so only the data chunk is
    // missing. The short fmt case passes its length, 24, because the literal contains zero bytes
    // at which a plain C string would stop.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"text.wav", "hello", "is not a WAV file"},
        {"nodata.wav", good.substr(0, 36), "has no data chunk"},
        {"short-fmt.wav", std::string("RIFF\x10\0\0\0WAVEfmt \x04\0\0\0abcd", 24), "fmt chunk is 4 bytes"},
    };
    for (const auto& c : cases) {
        dir.Write(c.name, c.bytes);
        const Testing::ProgramResult r =
            Testing::RunProgram("python3", {HOLLIN_SOUND_REPORT, (dir / c.name).string()});
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << ": " << r.output;
    }
}

}  // namespace
