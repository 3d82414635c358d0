/*
 * Checks how sound bytes become clips, how clips made in code hold their data, and how the mixer's
 * limiter treats extreme samples. The loading tests synthesise a tone, encode it through
 * libsndfile into a temporary directory and hand the bytes to Load, so no sound files need to be
 * stored with the tests. Good input is judged by measured pitch, level and length, because lossy
 * codecs do not return equal samples. Refused input must give a null clip, and a log capture
 * opened before the call shows what was reported.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioTestSupport.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

namespace {

using Testing::LogCapture;
namespace Sound = Testing::Sound;

struct Format {
    const char* name;
    int format;
    int rate;
    int channels;
    double tolerance;  // lossy formats come back close, not equal
};

class AudioClipFormatTest : public ::testing::TestWithParam<Format> {
protected:
    Testing::TempDir dir;
};

TEST_P(AudioClipFormatTest, DecodesFromMemory) {
    const Format f = GetParam();
    // Which encoders exist depends on how libsndfile was built, so a missing one skips the case
    // instead of failing it.
    if (!Sound::Writable(f.format, f.rate, f.channels)) GTEST_SKIP() << "this libsndfile has no " << f.name;
    const std::vector<float> tone = Sound::Tone(440, 0.5, f.rate, f.channels);
    const std::vector<std::uint8_t> bytes = Sound::Encode(tone, f.rate, f.channels, f.format, dir / "tone");

    auto clip = Engine::AudioClip::Load(bytes, f.name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), f.name);
    EXPECT_EQ(clip->channels(), f.channels);
    EXPECT_EQ(clip->frequency(), f.rate);
    EXPECT_FALSE(clip->streamed());
    // Encoders that work in frames may pad the end.
    EXPECT_NEAR(clip->length(), 0.5, 0.06);

    // Works only because the clip is not streamed: a streamed clip leaves data() empty.
    Sound::Recording r{clip->data(), clip->frequency(), clip->channels()};
    // The window leaves out 50 ms at both ends, where codec padding and edge effects would disturb
    // the measurement.
    EXPECT_NEAR(Sound::Frequency(r, 0.05, 0.45), 440, 2);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. Measuring the last channel
    // means a stereo format is checked on its second side, while mono falls back to channel 0.
    EXPECT_NEAR(Sound::Rms(r, 0.05, 0.45, f.channels - 1), 0.5 / std::sqrt(2.0), f.tolerance);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipFormatTest,
    ::testing::Values(Format{"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0.002},
                      Format{"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, 1e-6},
                      Format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.002},
                      Format{"vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0.02},
                      Format{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0.03}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadInput {
    const char* name;
    // Runs inside the test body rather than at registration, so it can write into the directory
    // that the fixture has made by then.
    std::function<std::vector<std::uint8_t>(const std::filesystem::path&)> make;
    const char* reason;  // part of the one error line
};

class AudioClipBadInputTest : public ::testing::TestWithParam<BadInput> {
protected:
    Testing::TempDir dir;
};

// Mono 16-bit at 8000 Hz: one second is 8000 samples, or 16000 bytes after the header. Zero
// seconds gives a header with nothing behind it.
std::vector<std::uint8_t> Wav(const std::filesystem::path& dir, double seconds) {
    return Sound::Encode(Sound::Tone(440, seconds, 8000), 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                         dir / "t.wav");
}

TEST_P(AudioClipBadInputTest, OneErrorAndNoClip) {
    const BadInput& bad = GetParam();
    const std::vector<std::uint8_t> bytes = bad.make(dir.path());
    // Keeps the expected error out of the test output. The capture below still receives it.
    Engine::Debug::SetConsoleOutput(false);
    LogCapture log;
    EXPECT_EQ(Engine::AudioClip::Load(bytes, "Sounds/bad"), nullptr);
    // Must be an ASSERT, since the lines below index entry 0. It also rules out a second report of
    // the same failure.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].type, Engine::LogType::Error);
    EXPECT_NE(log.entries()[0].text.find("AudioClip 'Sounds/bad': "), std::string::npos)
        << log.entries()[0].text;
    EXPECT_NE(log.entries()[0].text.find(bad.reason), std::string::npos) << log.entries()[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioClipBadInputTest,
    ::testing::Values(BadInput{"Empty", [](const auto&) { return std::vector<std::uint8_t>{}; }, "no bytes"},
                      BadInput{"UnknownFormat",
                               [](const auto&) {
                                   std::string text =
                                       "this is a text file and no sound at all, however long it is......";
                                   return std::vector<std::uint8_t>(text.begin(), text.end());
                               },
                               "not a sound file"},
                      BadInput{"HeaderOnly", [](const auto& d) { return Wav(d, 0); }, "no samples"},
                      BadInput{"CutInsideHeader",
                               [](const auto& d) {
                                   auto b = Wav(d, 0.1);
                                   // Twenty bytes end long before a WAV header is complete, so
                                   // this has to fail as an unrecognised file and not as one
                                   // without samples.
                                   b.resize(20);
                                   return b;
                               },
                               "not a sound file"},
                      BadInput{"TooManyChannels",
                               [](const auto& d) {
                                   // Samples are interleaved, so this is 100 frames of 16
                                   // channels. The file itself is valid and only the channel count
                                   // is refused.
                                   std::vector<float> s(16 * 100, 0.1f);
                                   return Sound::Encode(s, 8000, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                        d / "many.wav");
                               },
                               "16 channels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Truncation is not an error: the decoder keeps what it could read, and the length reflects the
// real samples instead of the header. With a 44-byte header, 16044 bytes are cut to 8022, which
// leaves 7978 bytes or 3989 samples, about 0.499 s.
TEST(AudioClipTest, TruncatedFileGivesWhatCameBefore) {
    Testing::TempDir dir;
    std::vector<std::uint8_t> bytes = Wav(dir.path(), 1.0);
    bytes.resize(bytes.size() / 2);  // the header still promises a second
    LogCapture log;
    auto clip = Engine::AudioClip::Load(bytes, "half");
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(clip->length(), 0.5, 0.01);
    EXPECT_TRUE(log.entries().empty());
}

// Two seconds exceed the one-second limit, so the clip stays undecoded and is read on demand. The
// float format stores the tone without rounding, which is what allows the exact comparison at the
// end.
TEST(AudioClipTest, LongSoundsStreamAndDecodeAlike) {
    Testing::TempDir dir;
    const std::vector<float> tone = Sound::Tone(300, 2.0, 8000);
    const auto bytes = Sound::Encode(tone, 8000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, dir / "long.wav");
    Engine::AudioClipLimits limits;
    limits.streamAboveSeconds = 1;
    auto streamed = Engine::AudioClip::Load(bytes, "long", limits);
    ASSERT_NE(streamed, nullptr);
    EXPECT_TRUE(streamed->streamed());
    EXPECT_EQ(streamed->samples(), 16000);
    EXPECT_TRUE(streamed->data().empty());

    std::vector<float> read(1000);
    // Positions count sample frames. The clip is mono, so frame 5000 is also index 5000 in the
    // tone, and 1000 values reach up to index 6000.
    streamed->SetStreamPosition(5000);
    streamed->ReadStream(read);
    EXPECT_EQ(read, std::vector<float>(tone.begin() + 5000, tone.begin() + 6000));
}

TEST(AudioClipTest, DecodedSizeIsBounded) {
    Testing::TempDir dir;
    const auto bytes =
        Sound::Encode(Sound::Tone(300, 1.0, 8000), 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, dir / "a.wav");
    Engine::AudioClipLimits limits;
    // The tone has 8000 samples, twice this limit. Going over it refuses the clip rather than
    // shortening it.
    limits.maxDecodedSamples = 4000;
    LogCapture log;
    EXPECT_EQ(Engine::AudioClip::Load(bytes, "big", limits), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "longer than 4000 samples"));
}

TEST(AudioClipTest, CreateWithDataAndCallbacks) {
    LogCapture log;
    // Length is counted per channel: 4 frames of 2 channels hold 8 floats. Writing at frame 3
    // starts at float 6, so 1 and 2 fill the last frame and 3 to 6 wrap round to floats 0 to 3.
    // Floats 4 and 5 stay at zero.
    auto clip = Engine::AudioClip::Create("made", 4, 2, 8000, false);
    ASSERT_NE(clip, nullptr);
    // Data wraps at the end of the clip.
    EXPECT_TRUE(clip->SetData(std::vector<float>{1, 2, 3, 4, 5, 6}, 3));
    std::vector<float> all(8);
    EXPECT_TRUE(clip->GetData(all, 0));
    EXPECT_EQ(all, (std::vector<float>{3, 4, 5, 6, 0, 0, 1, 2}));
    // Valid offsets run from 0 to 3 here. One at the clip's length or below zero returns false,
    // and the empty log checked further down shows that nothing is reported for it.
    EXPECT_FALSE(clip->GetData(all, 4));
    EXPECT_FALSE(clip->SetData(all, -1));

    // Starts at -1 so that a callback with position 0 can be told from no callback. A clip that is
    // not streamed is positioned and filled completely inside Create.
    int readFrom = -1;
    auto filled = Engine::AudioClip::Create(
        "filled", 3, 1, 8000, false, [](std::span<float> d) { std::fill(d.begin(), d.end(), 0.25f); },
        [&readFrom](int at) { readFrom = at; });
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(readFrom, 0);
    EXPECT_EQ(filled->data(), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_TRUE(log.entries().empty());

    // Zero length, nine channels and streaming without a reader are each refused with a null clip
    // and one log entry.
    EXPECT_EQ(Engine::AudioClip::Create("zero", 0, 1, 8000, false), nullptr);
    EXPECT_EQ(Engine::AudioClip::Create("ninech", 10, 9, 8000, false), nullptr);
    EXPECT_EQ(Engine::AudioClip::Create("noreader", 10, 1, 8000, true), nullptr);
    EXPECT_EQ(log.entries().size(), 3u);
}

// Values up to 0.8 in size must pass unchanged, and larger ones are bent towards 1. Infinity also
// lands below 1, and NaN becomes silence.
TEST(AudioMixerTest, LimiterBendsAboveTheKneeAndNeverReachesFullScale) {
    struct Case {
        float in;
        float low, high;
    } cases[] = {{0, 0, 0},     {0.5f, 0.5f, 0.5f}, {-0.8f, -0.8f, -0.8f}, {0.9f, 0.85f, 0.9f},
                 {2, 0.99f, 1}, {-40, -1, -0.99f},  {INFINITY, 0.99f, 1},  {NAN, 0, 0}};
    for (const Case& c : cases) {
        const float out = Engine::AudioMixer::Limit(c.in);
        EXPECT_GE(out, c.low) << c.in;
        EXPECT_LE(out, c.high) << c.in;
        // Stricter than the table, whose upper bound of 1 is inclusive: the output may never be
        // exactly full scale.
        EXPECT_LT(std::fabs(out), 1.0f) << c.in;
    }
    // Louder stays louder.
    EXPECT_LT(Engine::AudioMixer::Limit(1.0f), Engine::AudioMixer::Limit(1.2f));
}

}  // namespace
