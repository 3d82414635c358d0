/*
 * Plays a short clip through the audio engine with SDL asked for as the output, and checks what
 * comes out. One test lets SDL write the played samples to a raw file, then measures length, pitch
 * and loudness there and length again in the engine's own capture. The other names a driver SDL
 * does not have and expects the null output, which still ends a clip in time. The driver is picked
 * through environment variables, so they have to be set before the engine starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/core/GameObject.h"
#include "support/PlayerFixture.h"

namespace {

namespace Sound = Testing::Sound;

class SdlAudioDeviceTest : public Testing::PlayerTest {
protected:
    // The variables belong to the whole process, so left in place they would steer the audio of
    // later tests.
    void TearDown() override {
        Engine::Audio::Shutdown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        PlayerTest::TearDown();
    }
};

// SDL's disk driver writes what the device plays, as raw samples in the device's format, at the
// pace of a real device: the SDL path is heard through it.
TEST_F(SdlAudioDeviceTest, TheSdlOutputPlaysTheMix) {
    const std::filesystem::path out = dir / "sdl-out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.string().c_str(), 1);
    Engine::AudioOptions options;
    options.backend = "sdl";
    options.capturePath = (dir / "capture.wav").string();
    Engine::Audio::Start(options);
    ASSERT_EQ(Engine::Audio::backendName(), "sdl");
    const int rate = Engine::Audio::outputSampleRate();
    ASSERT_EQ(Engine::Audio::outputChannels(), 2);

    // A quarter of a second of mono sound: at a rate of 48000 that is 12000 frames, the count Tone
    // makes for 0.25 s.
    auto clip = Engine::AudioClip::Create("tone", rate / 4, 1, rate, false);
    clip->SetData(Sound::Tone(1000, 0.25, rate), 0);
    auto* s = Engine::GameObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
    s->SetClip(clip);
    s->Play();
    // The device's own thread plays it: wait (in real time, with a deadline) until it has ended and
    // some silence followed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s->isPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(s->isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ends the output before either file is read back.
    Engine::Audio::Shutdown();

    std::ifstream in(out, std::ios::binary);
    std::vector<char> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Sound::Recording r;
    // A raw file has no header, so rate and channel count come from the engine, and the bytes are
    // taken as floats.
    r.rate = rate;
    r.channels = 2;
    // The division drops an incomplete sample at the end, and the copy below is sized to match.
    r.samples.resize(raw.size() / sizeof(float));
    std::memcpy(r.samples.data(), raw.data(), r.samples.size() * sizeof(float));
    // Audible answers -1 for both ends when no sample is louder than 0.001, which the next check
    // catches.
    const auto [from, to] = Sound::Audible(r);
    ASSERT_GE(from, 0) << "the device wrote " << raw.size() << " bytes of silence";
    EXPECT_NEAR(to - from, 0.25, 0.002);
    // Stays 10 ms inside both ends, so the edges of the tone do not disturb the measure.
    EXPECT_NEAR(Sound::Frequency(r, from + 0.01, to - 0.01), 1000, 1);
    // Measures channel 1, the second one, so the mono clip must reach it at full level: a sine of
    // amplitude 0.5 has an RMS of about 0.354.
    EXPECT_NEAR(Sound::Rms(r, from + 0.01, to - 0.01, 1), 0.5 / std::sqrt(2.0), 0.005);

    // The capture heard the same.
    const Sound::Recording captured = Sound::ReadWav(dir / "capture.wav");
    const auto [cfrom, cto] = Sound::Audible(captured);
    EXPECT_NEAR(cto - cfrom, 0.25, 0.002);
}

TEST_F(SdlAudioDeviceTest, WithoutADeviceSoundsPlaySilentlyByTheClock) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Engine::Debug::SetConsoleOutput(false);
    Testing::LogCapture log;
    Engine::AudioOptions options;
    options.backend = "sdl";
    Engine::Audio::Start(options);
    EXPECT_EQ(Engine::Audio::backendName(), "null");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].type, Engine::LogType::Error);
    EXPECT_NE(log.entries()[0].text.find("no audio output: "), std::string::npos);
    EXPECT_NE(log.entries()[0].text.find("; sounds play silently"), std::string::npos);

    // Auto says it without an error.
    options.backend = "auto";
    // Starts again with no shutdown in between; the log then holds one entry more.
    Engine::Audio::Start(options);
    EXPECT_EQ(Engine::Audio::backendName(), "null");
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].type, Engine::LogType::Log);

    // 4800 frames at 48000 Hz last 0.1 s, which the four steps below must cover.
    auto clip = Engine::AudioClip::Create("tone", 4800, 1, 48000, false);
    auto* s = Engine::GameObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
    s->SetClip(clip);
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    Steps(4);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
