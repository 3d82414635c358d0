/*
 * Generates the demo sounds twice into two temporary folders and requires both runs to give
 * identical bytes. It then loads the first run's files as clips and measures them: channels,
 * length, peak, and loudness over time windows. The null checks have to come before the
 * measurements, which dereference the clips.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioTestSupport.h"
#include "hollin-tonegen/ToneGen.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

namespace {

namespace Sound = Testing::Sound;

std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DemoAudioTest, TheGeneratedSoundsAreTheSameOnEveryRunAndPlayAsClips) {
    Testing::TempDir a, b;
    Hollin::Tools::ToneGen::WriteDemoSounds(a.str());
    // Nothing in the test creates "nested", so this call also covers writing to a folder that does
    // not exist yet.
    Hollin::Tools::ToneGen::WriteDemoSounds((b / "nested").string());
    for (const char* name : {"DemoMusic.ogg", "Greet.wav"})
        EXPECT_EQ(Bytes(a / name), Bytes(b / "nested" / name)) << name;

    Testing::LogCapture log;
    auto music = Engine::AudioClip::Load(Bytes(a / "DemoMusic.ogg"), "DemoMusic");
    auto greet = Engine::AudioClip::Load(Bytes(a / "Greet.wav"), "Greet");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(greet, nullptr);
    // The capture starts before both loads, so even a warning from either one fails here.
    EXPECT_TRUE(log.entries().empty());

    EXPECT_EQ(music->channels(), 2);
    EXPECT_NEAR(music->length(), 8.0, 0.01);
    const Sound::Recording m{music->data(), music->frequency(), 2};
    EXPECT_LT(Sound::Peak(m), 0.9);
    // Heard all through (the rests are short), and quiet at both ends so the loop does not click.
    for (double t = 0; t < 7.5; t += 0.5)
        EXPECT_GT(Sound::Rms(m, t, t + 0.5), 0.02) << t;
    EXPECT_LT(std::fabs(m.samples.front()), 0.01);
    // This covers the last 5 ms of the 8 s loop.
    EXPECT_LT(Sound::Peak(m, 7.995, 8.0), 0.03);

    EXPECT_EQ(greet->channels(), 1);
    EXPECT_NEAR(greet->length(), 0.9, 0.001);
    const Sound::Recording g{greet->data(), greet->frequency(), 1};
    EXPECT_LT(Sound::Peak(g), 0.9);
    EXPECT_GT(Sound::Rms(g, 0, 0.3), 0.05);
    EXPECT_LT(Sound::Peak(g, 0.895, 0.9), 0.01);
}

}  // namespace
