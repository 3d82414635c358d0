/*
 * Plays generated tones through the headless output and checks both what a source reports and what
 * was really heard. A test sets up a source, alternates calls on it with Play(), which moves the
 * player's clock, and usually finishes with Listen(), which hands back the recording to be
 * measured. Times in the recording count from the start of the output, so the lengths passed to
 * Play() add up to the positions checked later. Level checks mostly keep a little away from the
 * starts and stops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Template.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/core/GameObject.h"
#include "support/PlayerFixture.h"

namespace {

namespace Sound = Testing::Sound;

// The length is rounded rather than cut, so a product just under a whole number does not lose a
// frame. Tone() gets the same length, rate and channels as the clip, so its samples are meant to
// fill it from offset 0.
std::shared_ptr<Engine::AudioClip> ToneClip(double hz, double seconds, int rate, float amplitude = 0.5f,
                                            int channels = 1) {
    auto clip = Engine::AudioClip::Create("tone", static_cast<int>(std::llround(seconds * rate)), channels,
                                          rate, false);
    clip->SetData(Sound::Tone(hz, seconds, rate, channels, amplitude), 0);
    return clip;
}

// The headless output at 48 kHz stereo, recording to a file; Listen() ends the recording and reads it.
class AudioSourceTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::AudioOptions options;
        options.backend = "null";
        options.capturePath = (dir / "capture.wav").string();
        Engine::Audio::Start(options);
    }
    void TearDown() override {
        Engine::Audio::Shutdown();
        PlayerTest::TearDown();
    }

    // Makes a new object per call, so two sources in one test can be started, changed or destroyed
    // apart.
    Engine::AudioSource* Source(const char* name = "Speaker") {
        return Engine::GameObject::Create(name)->AddComponent<Engine::AudioSource>();
    }
    // Frames of 1/30 s until `seconds` of sound have passed.
    void Play(double seconds) { Steps(static_cast<int>(std::llround(seconds * 30))); }

    // Call it after the last Play(), since the output is down afterwards. TearDown() shuts down
    // once more, so Shutdown() has to bear a second call.
    Sound::Recording Listen() {
        Engine::Audio::Shutdown();
        return Sound::ReadWav(dir / "capture.wav");
    }
};

// The recording runs 0.1 + 0.3 + 0.3 + 0.2 = 0.9 s, with the 0.5 s tone between 0.1 s and 0.6 s.
TEST_F(AudioSourceTest, ASoundStartsPlaysItsLengthAndEnds) {
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(440, 0.5, 48000));
    EXPECT_FALSE(s->isPlaying());
    Play(0.1);
    s->Play();  // at 0.1 s
    EXPECT_TRUE(s->isPlaying());
    Play(0.3);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.3, 0.001);
    Play(0.3);
    EXPECT_FALSE(s->isPlaying());
    // A sound that has ended reports the start of the clip again, not its length.
    EXPECT_EQ(s->time(), 0);
    Play(0.2);

    const Sound::Recording r = Listen();
    EXPECT_EQ(r.rate, 48000);
    EXPECT_EQ(r.channels, 2);
    EXPECT_NEAR(r.seconds(), 0.9, 0.001);
    const auto [from, to] = Sound::Audible(r);
    EXPECT_NEAR(from, 0.1, 0.001);
    EXPECT_NEAR(to, 0.6, 0.001);
    EXPECT_LT(Sound::Rms(r, 0, 0.1), 1e-6);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The last argument picks
    // the channel.
    EXPECT_NEAR(Sound::Rms(r, 0.15, 0.55, 0), 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(Sound::Rms(r, 0.15, 0.55, 1), 0.5 / std::sqrt(2.0), 0.005);  // mono reaches both sides
    EXPECT_NEAR(Sound::Frequency(r, 0.15, 0.55), 440, 0.5);
    EXPECT_LT(Sound::Rms(r, 0.61, 0.9), 1e-6);
}

// Without resampling, the 22050 frames would be gone in 0.46 s at 48 kHz and the tone would sound
// at 441 * 48000 / 22050 = 960 Hz.
TEST_F(AudioSourceTest, AClipAt22kHzKeepsItsPitchAndLengthAt48kHz) {
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(441, 1.0, 22050));
    s->Play();
    Play(1.0);
    EXPECT_TRUE(s->isPlaying());  // its last frames are still due
    Play(0.2);
    EXPECT_FALSE(s->isPlaying());

    const Sound::Recording r = Listen();
    const auto [from, to] = Sound::Audible(r);
    EXPECT_NEAR(from, 0, 0.001);
    EXPECT_NEAR(to, 1.0, 0.002);
    EXPECT_NEAR(Sound::Frequency(r, 0.1, 0.9), 441, 0.5);
    EXPECT_NEAR(Sound::Rms(r, 0.1, 0.9), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(AudioSourceTest, VolumeScalesWhatIsHeard) {
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(500, 1.0, 48000));
    s->SetLoop(true);
    s->Play();
    Play(0.3);
    s->SetVolume(0.25f);
    Play(0.3);
    s->SetVolume(7);  // clamped to 1
    EXPECT_EQ(s->volume(), 1);
    Play(0.3);

    const Sound::Recording r = Listen();
    // The windows keep 20 ms clear of each volume change, so the way the gain gets to its new
    // value does not count. Dividing by the first level checks the ratio alone.
    const double full = Sound::Rms(r, 0.02, 0.28);
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(Sound::Rms(r, 0.32, 0.58) / full, 0.25, 0.005);
    EXPECT_NEAR(Sound::Rms(r, 0.62, 0.88) / full, 1.0, 0.005);
}

TEST_F(AudioSourceTest, TwoLoudSoundsMixWithoutClipping) {
    Engine::AudioSource* a = Source("A");
    Engine::AudioSource* b = Source("B");
    a->SetClip(ToneClip(300, 0.5, 48000, 0.7f));
    b->SetClip(ToneClip(300, 0.5, 48000, 0.7f));  // in phase: the sum would peak at 1.4
    a->Play();
    b->Play();
    Play(0.6);

    const Sound::Recording r = Listen();
    const double peak = Sound::Peak(r);
    EXPECT_LT(peak, 1.0);
    EXPECT_GT(peak, 0.95);  // loud, bent under full scale rather than scaled down
    // Below the limiter's knee the sum is exact: where one tone is at 0.2, the output is 0.4.
    bool checked = false;
    // Both sources start before the first frame, so sample i of this tone lines up with frame i of
    // the recording. The 0.6 s played cover its 0.5 s.
    const std::vector<float> tone = Sound::Tone(300, 0.5, 48000, 1, 0.7f);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // Two tones under 0.35 sum to under 0.7, which must come through unbent. The recording is
        // interleaved stereo, so i * 2 is the left sample of frame i.
        if (std::fabs(tone[i]) < 0.35f) {
            ASSERT_NEAR(r.samples[i * 2], 2 * tone[i], 1e-5) << i;
            checked = true;
        }
        // A wrapped sample would have the wrong sign.
        if (std::fabs(tone[i]) > 0.01f) {
            // The product is positive when both have the same sign. Values near zero are left out,
            // where a tiny error could flip it.
            ASSERT_GT(r.samples[i * 2] * tone[i], 0) << i;
        }
    }
    // Fails if no sample was quiet enough to compare, which would otherwise pass unnoticed.
    EXPECT_TRUE(checked);
}

// Sound is due from 0 to 0.2 s and from 0.5 to 0.7 s, with the pause between and the stop after.
// The clip's own place only reaches 0.4 s, so it cannot have ended by itself.
TEST_F(AudioSourceTest, PauseHoldsThePlaceAndStopSilences) {
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(400, 1.0, 48000));
    s->Play();
    Play(0.2);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Play(0.3);
    EXPECT_NEAR(s->time(), 0.2, 0.001);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    Play(0.2);
    EXPECT_NEAR(s->time(), 0.4, 0.001);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    Play(0.3);

    const Sound::Recording r = Listen();
    EXPECT_GT(Sound::Rms(r, 0.02, 0.18), 0.3);
    EXPECT_LT(Sound::Rms(r, 0.21, 0.49), 1e-6);
    EXPECT_GT(Sound::Rms(r, 0.52, 0.68), 0.3);
    EXPECT_LT(Sound::Rms(r, 0.71, 1.0), 1e-6);
    EXPECT_NEAR(Sound::Audible(r).second, 0.7, 0.001);
}

TEST_F(AudioSourceTest, LoopingGoesOnPastTheEndAndStopsWhenTurnedOff) {
    Engine::AudioSource* s = Source();
    // 600 Hz for 0.25 s is 150 whole cycles, so the rounds join without a jump and the frequency
    // can be measured across the seams.
    s->SetClip(ToneClip(600, 0.25, 48000));
    s->SetLoop(true);
    s->Play();
    Play(0.9);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.15, 0.001);  // 0.9 s into a 0.25 s loop
    s->SetLoop(false);
    Play(0.2);  // it ends at 1.0 s, the end of its fourth round
    EXPECT_FALSE(s->isPlaying());

    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Frequency(r, 0.05, 0.95), 600, 0.5);
    EXPECT_NEAR(Sound::Audible(r).second, 1.0, 0.001);
}

TEST_F(AudioSourceTest, AStreamedClipIsReadAsItPlays) {
    // A generator: the reader continues a sine from the position it was told.
    struct Generator {
        long next = 0;
        std::vector<int> positions;
    };
    // Shared by the test and both callbacks, so it lives as long as the clip may still call them.
    auto gen = std::make_shared<Generator>();
    auto clip = Engine::AudioClip::Create(
        "generated", 12000, 1, 24000, true,
        [gen](std::span<float> data) {
            // The clip is mono, so one float is one frame and next counts frames. It carries on
            // between calls, which keeps the sine unbroken however the reads are cut up.
            for (float& s : data)
                s = 0.5f *
                    static_cast<float>(std::sin(2 * M_PI * 250 * static_cast<double>(gen->next++) / 24000));
        },
        [gen](int position) {
            gen->positions.push_back(position);
            // Without this a loop would go on counting past frame 12000 instead of returning to
            // the position asked for.
            gen->next = position;
        });
    ASSERT_NE(clip, nullptr);
    Engine::AudioSource* s = Source();
    s->SetClip(clip);
    s->SetLoop(true);
    s->Play();
    Play(1.2);  // two and a bit rounds of a 0.5 s clip
    s->Stop();

    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Frequency(r, 0.02, 1.18), 250, 0.5);
    EXPECT_NEAR(Sound::Rms(r, 0.02, 1.18), 0.5 / std::sqrt(2.0), 0.01);
    // One position for the start and one for each loop, at 0.5 s and 1.0 s, make at least three.
    ASSERT_GE(gen->positions.size(), 3u);
    EXPECT_EQ(gen->positions[0], 0);
    EXPECT_EQ(gen->positions[1], 0);  // the first loop
}

TEST_F(AudioSourceTest, DisabledOrDestroyedSourcesAreSilent) {
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(400, 1.0, 48000));
    s->Play();
    Play(0.2);
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // The warning below is expected, so it is kept off the console; the capture still has to see
    // it.
    Engine::Debug::SetConsoleOutput(false);
    Testing::LogCapture log;
    s->Play();
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Can not play a disabled audio source"));
    Play(0.2);
    s->SetEnabled(true);
    // The Play() refused while disabled must not be kept for later, so the sound is started afresh
    // here, at 0.4 s.
    s->Play();
    Play(0.2);
    // The source goes with its object, so s must not be used from here on.
    Engine::Object::DestroyImmediate(s->gameObject());
    Play(0.2);

    const Sound::Recording r = Listen();
    EXPECT_GT(Sound::Rms(r, 0.02, 0.18), 0.3);
    EXPECT_LT(Sound::Rms(r, 0.21, 0.39), 1e-6);
    EXPECT_GT(Sound::Rms(r, 0.42, 0.58), 0.3);
    EXPECT_LT(Sound::Rms(r, 0.61, 0.8), 1e-6);
}

TEST_F(AudioSourceTest, TheHeadlessOutputStartsByItselfAndFollowsANewPlayer) {
    // SetUp() has already started an output, which has to go before Play() can be seen to bring
    // one up.
    Engine::Audio::Shutdown();
    Engine::AudioSource* s = Source();
    s->SetClip(ToneClip(400, 0.5, 48000));
    s->Play();  // no output started: the headless one comes up
    EXPECT_EQ(Engine::Audio::backendName(), "null");
    Play(0.4);
    EXPECT_TRUE(s->isPlaying());
    StartPlayer();  // the clock starts again at 0
    // The old source belonged to the previous player, so a new one is made. Its 0.5 s must count
    // from the new clock: still playing after 0.4 s, over by 0.6 s.
    s = Source();
    s->SetClip(ToneClip(400, 0.5, 48000));
    s->Play();
    Play(0.4);
    EXPECT_TRUE(s->isPlaying());
    Play(0.2);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace

namespace {

TEST_F(AudioSourceTest, TemplatesSetLoopAndVolume) {
    // Has to come before the template is used, so that the type name "AudioSource" in the JSON can
    // be resolved.
    Engine::Audio::RegisterComponents();
    const std::string json =
        R"({ "name": "Jukebox", "components": [ { "type": "AudioSource", "loop": true, "volume": 0.25 } ] })";
    auto t = Engine::Template::Load(Engine::TextAsset("Jukebox.prefab", {json.begin(), json.end()}));
    ASSERT_NE(t, nullptr);
    Engine::GameObject* go = t->Instantiate();
    auto* s = go->GetComponent<Engine::AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loop());
    // 0.25 is exact in binary, so reading it from text loses nothing and plain equality holds.
    EXPECT_EQ(s->volume(), 0.25f);
}

}  // namespace
