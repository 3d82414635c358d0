/*
 * Plays tones through the audio manager, records the engine's output to a WAV file and checks both
 * the state of the channels and what was heard. The fixture starts the engine with a capture path,
 * packs generated sounds and their tables into bundles and initialises the manager from them. A
 * test then steps the player at 30 frames a second, looks at the channels while sounds run, and
 * calls Listen, which stops the engine and reads the recording. Levels (RMS) and frequencies in
 * time windows of that recording show which sounds ran and how loud.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "audio/AudioMgr.h"
#include "engine/archive/Zip.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "resources/registry/ResourceManager.h"
#include "support/HostFixture.h"

namespace {

namespace Sound = Testing::Sound;
using ::testing::ElementsAre;

// Each sound is a tone of its own pitch, so the recording tells which ones are heard.
struct Tone {
    const char* name;
    int id;
    double hz;
    double seconds;
    // With -1 music takes the first idle channel; 7 lies beyond the four music channels and is
    // refused.
    int channel;  // for music
};
const Tone kTones[] = {
    {"click", 101, 1000, 0.5, -1},  {"coin", 102, 1500, 2.0, -1}, {"themeA", 201, 300, 4.0, 0},
    {"themeB", 202, 500, 4.0, 2},   {"themeC", 203, 700, 4.0, 1}, {"anyMusic", 204, 400, 4.0, -1},
    {"farMusic", 205, 800, 1.0, 7},
};
// Eight tones in phase add up to 0.8, so the fullest mix here stays below full scale and sums can
// be checked as plain multiples of one tone.
constexpr float kAmplitude = 0.1f;

class AudioMgrTest : public Testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Engine::Debug::SetConsoleOutput(false);
        Engine::AudioOptions options;
        options.capturePath = (dir / "capture.wav").string();
        Engine::Audio::Start(options);
        Ship();
    }
    void TearDown() override {
        // For a test that called Listen this is a second shutdown; for one that did not, it ends
        // the capture before the base fixture is torn down.
        Engine::Audio::Shutdown();
        Engine::Debug::SetConsoleOutput(true);
        HostTest::TearDown();
    }

    static void Put(const std::filesystem::path& file, const std::map<std::string, std::string>& assets) {
        // The keys are paths below Assets/GameRes, the same form the editorPath cells of
        // resources.xml use.
        Engine::Archive::ZipWriter w;
        for (const auto& [uri, bytes] : assets)
            w.Add("Assets/GameRes/" + uri, bytes);
        std::filesystem::create_directories(file.parent_path());
        w.Save(file.string());
    }

    // The tables and the sounds (WAV at 44.1 kHz, one of them Ogg Vorbis), and the manager's start.
    void Ship() {
        std::string resources = "<root>\n", audio = "<root>\n";
        std::map<std::string, std::string> sounds;
        for (const Tone& t : kTones) {
            const bool ogg = std::string(t.name) == "themeA";
            const std::string uri = std::string("Audio/") + t.name + (ogg ? ".ogg" : ".wav");
            // The id joins the two tables: resources.xml leads from it to the file, and
            // audioConfig.xml gives it the name, volume and channel.
            resources += "<item id=\"" + std::to_string(t.id) + "\" editorPath=\"" + uri + "\" desc=\"\"/>\n";
            audio += "<item id=\"" + std::to_string(t.id) + "\" name=\"" + t.name +
                     "\" volume=\"1\" channel=\"" + std::to_string(t.channel) + "\"/>\n";
            const auto bytes = Sound::Encode(
                Sound::Tone(t.hz, t.seconds, 44100, 1, kAmplitude), 44100, 1,
                ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_FLOAT), dir / "tone");
            sounds[uri] = std::string(bytes.begin(), bytes.end());
        }
        // Both tables list this sound properly, so playing it gets as far as loading the clip and
        // fails there.
        resources += "<item id=\"301\" editorPath=\"Audio/broken.wav\" desc=\"\"/>\n";
        audio += "<item id=\"301\" name=\"broken\" volume=\"1\" channel=\"-1\"/>\n";
        sounds["Audio/broken.wav"] = "RIFF\x24\x00\x00\x00WAVEfmt and then nothing that makes sense";
        Put(PackageBundle("normal_cfg.bundle"), {{"Config/resources.xml", resources + "</root>\n"},
                                                 {"Config/audioConfig.xml", audio + "</root>\n"}});
        Put(PackageBundle("audio.bundle"), sounds);
        // The order matters: the bundles must be on disk before they are preloaded, and the two
        // managers start from the tables packed in them.
        AssetBundleMgr::instance().PreloadAssetBundles();
        ResourceManager::instance().Init();
        mgr().Init();
    }

    static AudioMgr& mgr() { return AudioMgr::instance(); }
    // This method shares its name with the Sound namespace alias. Both work side by side because a
    // name before :: is looked up among namespaces and types only, so Sound::Recording still finds
    // the alias.
    AudioChannelItem* Sound(int i) { return mgr().m_channalMgr.m_soundList.at(i).get(); }
    AudioChannelItem* Music(int i) { return mgr().m_channalMgr.m_musicList.at(i).get(); }
    // Rounds to whole frames, so that a product such as 0.7 * 30 landing just under 21 does not
    // lose a step.
    void Play(double seconds) { Steps(static_cast<int>(std::llround(seconds * 30))); }

    Sound::Recording Listen() {
        // Shutting down first ends the capture before the file is read. Nothing can be played
        // afterwards unless the engine is started again.
        Engine::Audio::Shutdown();
        return Sound::ReadWav(dir / "capture.wav");
    }
    // The level of one full-volume tone.
    static double One() { return kAmplitude / std::sqrt(2.0); }
};

TEST_F(AudioMgrTest, TheChannelsAreObjectsUnderTheirRoot) {
    Engine::GameObject* root = Engine::GameObject::Find("AudioChannelRoot");
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < root->transform()->childCount(); ++i) {
        Engine::GameObject* go = root->transform()->GetChild(i)->gameObject();
        names.push_back(go->name());
        auto* item = go->GetComponent<AudioChannelItem>();
        ASSERT_NE(item, nullptr);
        // This holds for the music channels too: before anything is played, all twelve report the
        // Sound type and a base volume of 1.
        EXPECT_EQ(item->audioType, AudioChannelItem::AudioType::Sound);
        EXPECT_EQ(item->baseVolume(), 1);
        EXPECT_NE(go->GetComponent<Engine::AudioSource>(), nullptr);
    }
    EXPECT_THAT(names, ElementsAre("SoundChannel_0", "SoundChannel_1", "SoundChannel_2", "SoundChannel_3",
                                   "SoundChannel_4", "SoundChannel_5", "SoundChannel_6", "SoundChannel_7",
                                   "MusicChannel_0", "MusicChannel_1", "MusicChannel_2", "MusicChannel_3"));
    EXPECT_EQ(mgr().GetCfgItem("themeB")->channel, 2);
    EXPECT_EQ(mgr().GetCfgItem("themeB")->id, 202);
}

TEST_F(AudioMgrTest, ASoundStartsAndTheNinthOverlappingOneIsDropped) {
    mgr().PlaySound("click");
    Play(0.2);
    for (int i = 0; i < 8; ++i)
        mgr().PlaySound("coin");  // the first channel is busy with the click: seven coins fit
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Sound(i)->IsPlaying()) << i;
    EXPECT_EQ(Sound(0)->curClip->name(), "click");
    EXPECT_EQ(Sound(7)->curClip->name(), "coin");
    Play(0.5);  // the click has ended: its channel is idle again
    EXPECT_FALSE(Sound(0)->IsPlaying());
    mgr().PlaySound("coin");
    EXPECT_TRUE(Sound(0)->IsPlaying());
    Play(0.5);

    // Times in the recording are the sums of the Play calls: the coins start at 0.2, the click
    // ends at 0.5 and the late coin starts at 0.7. The windows stay 20 ms inside those spans.
    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Frequency(r, 0.02, 0.18), 1000, 1);
    EXPECT_NEAR(Sound::Rms(r, 0.02, 0.18), One(), 0.002);
    // Seven coins in phase beside the click (the eighth was dropped), then eight coins, two of them
    // half a second apart.
    const double coins = Sound::Rms(r, 0.52, 0.68);
    EXPECT_NEAR(coins, 7 * One(), 0.02);
    EXPECT_NEAR(Sound::Frequency(r, 0.52, 0.68), 1500, 1);
    // Even if the late coin ran exactly against the other seven, the level of six tones would
    // remain, well above this floor.
    EXPECT_GT(Sound::Rms(r, 0.72, 1.18), 0.5 * One());
}

TEST_F(AudioMgrTest, AFadeInRisesOverItsTime) {
    // The third argument asks for the fade, the fourth for the other music channels to stop.
    mgr().PlayMusic("anyMusic", true, true, false);
    EXPECT_EQ(Music(0)->baseVolume(), 0);
    // One step per frame at 30 frames a second: 51 steps take 1.7 seconds.
    Play(0.9);
    // 0.9 seconds are 27 frames, each adding 0.02, which gives 0.54.
    EXPECT_NEAR(Music(0)->baseVolume(), 27 * 0.02, 1e-5);
    Play(1.0);
    EXPECT_EQ(Music(0)->baseVolume(), 1.0f);

    const Sound::Recording r = Listen();
    double previous = 0;
    for (int frame = 1; frame < 50; ++frame) {
        const double level = Sound::Rms(r, frame / 30.0, (frame + 1) / 30.0);
        // During frame n the level is n * 0.02 of a full tone: at frame 25 half of 0.0707, about
        // 0.035. The loop skips frame 0, which is still silent.
        EXPECT_NEAR(level, One() * frame * 0.02, 0.002) << frame;
        EXPECT_GT(level, previous) << frame;
        previous = level;
    }
    EXPECT_NEAR(Sound::Rms(r, 1.72, 1.9), One(), 0.001);
}

TEST_F(AudioMgrTest, AFadeOutFallsThenStops) {
    mgr().PlayMusic("themeA", true, false, false);
    Play(0.5);
    Music(0)->Stop(true);
    EXPECT_TRUE(Music(0)->IsPlaying());
    // One second is 30 of the 51 fading steps, so the channel still plays, at a base volume near
    // 0.4.
    Play(1.0);
    EXPECT_TRUE(Music(0)->IsPlaying());
    EXPECT_LT(Music(0)->baseVolume(), 0.5f);
    Play(0.8);
    EXPECT_FALSE(Music(0)->IsPlaying());
    EXPECT_EQ(Music(0)->baseVolume(), 0);
    // An unfaded play afterwards is heard at full volume.
    Music(0)->Play(Music(0)->curClip, false, false);
    Play(0.3);

    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Rms(r, 0.05, 0.45), One(), 0.01);  // Vorbis comes back close
    // The fade began at 0.5, so 1.2 lies 21 steps into it, where the volume is about 0.58 and
    // still falling.
    EXPECT_LT(Sound::Rms(r, 1.2, 1.5), 0.6 * One());
    // The fade ends at about 2.2 and the replay starts at 2.3, so this window lies in the silence
    // between them.
    EXPECT_LT(Sound::Rms(r, 2.25, 2.3), 1e-6);
    EXPECT_NEAR(Sound::Rms(r, 2.35, 2.55), One(), 0.01);
}

TEST_F(AudioMgrTest, APausingFadeHoldsThePlace) {
    mgr().PlayMusic("themeB", false, false, false);
    Play(0.5);
    Music(2)->Pause(true);
    Play(1.8);  // 51 frames of fading, then paused
    EXPECT_FALSE(Music(2)->IsPlaying());
    // The source keeps running while it fades, so the held place is the 0.5 seconds played plus
    // 1.7 of fading, about 2.2.
    const float heldAt = Music(2)->source()->time();
    EXPECT_NEAR(heldAt, 0.5 + 51 / 30.0, 0.02);
    Play(0.5);
    EXPECT_EQ(Music(2)->source()->time(), heldAt);
    Music(2)->UpdateVolume(1);  // the base volume stays 0 after the fade until something raises it
    EXPECT_EQ(Music(2)->baseVolume(), 0);
    // Resumes the source directly, past the channel item. Its clock runs on from the held place
    // although the base volume is still 0.
    Music(2)->source()->UnPause();
    EXPECT_TRUE(Music(2)->IsPlaying());
    Play(0.3);
    EXPECT_NEAR(Music(2)->source()->time(), heldAt + 0.3, 0.001);

    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Rms(r, 0.05, 0.45), One(), 0.001);
    // The window lies in the paused stretch, from 2.3 to 2.8 seconds.
    EXPECT_LT(Sound::Rms(r, 2.35, 2.75), 1e-6);
}

TEST_F(AudioMgrTest, PauseOtherStopsTheOtherMusicChannelsAtOnce) {
    mgr().PlayMusic("themeA", true, false, false);    // channel 0
    mgr().PlayMusic("themeB", true, false, false);    // channel 2
    mgr().PlayMusic("anyMusic", true, false, false);  // the first idle one: 1
    Play(0.3);
    EXPECT_TRUE(Music(1)->IsPlaying());
    mgr().PlayMusic("themeC", true, false, true);  // channel 1, the others stop
    EXPECT_FALSE(Music(0)->IsPlaying());
    EXPECT_FALSE(Music(2)->IsPlaying());
    EXPECT_TRUE(Music(1)->IsPlaying());
    EXPECT_EQ(Music(1)->curClip->name(), "themeC");
    Play(0.3);

    const Sound::Recording r = Listen();
    // Tones of different pitch add by power, not by amplitude, so three equal ones give the square
    // root of three times one level.
    EXPECT_NEAR(Sound::Rms(r, 0.05, 0.28), std::sqrt(3.0) * One(), 0.01);  // three tones of other pitches
    EXPECT_NEAR(Sound::Rms(r, 0.32, 0.58), One(), 0.001);
    EXPECT_NEAR(Sound::Frequency(r, 0.32, 0.58), 700, 1);
}

TEST_F(AudioMgrTest, MusicOnItsChannelReplacesWhatPlaysThere) {
    mgr().PlayMusic("themeB", true, false, false);
    Play(0.3);
    // Configured for channel 2 too: the theme starts again from its beginning there.
    mgr().PlayMusic("themeB", false, false, false);
    EXPECT_TRUE(Music(2)->IsPlaying());
    EXPECT_FALSE(Music(0)->IsPlaying());
    EXPECT_NEAR(Music(2)->source()->time(), 0, 1e-6);
    Play(0.3);
    const Sound::Recording r = Listen();
    // Had the first run of the theme gone on beside the second, the level would not be that of a
    // single tone.
    EXPECT_NEAR(Sound::Rms(r, 0.32, 0.58), One(), 0.001);
}

TEST_F(AudioMgrTest, TheVolumeFactorsScaleTheOutputAndAreStored) {
    mgr().PlaySound("coin");
    mgr().PlayMusic("themeC", true, false, false);
    Play(0.3);
    mgr().UpdateSoundVolume(0.5f);
    Play(0.3);
    mgr().UpdateMusicVolume(0);
    Play(0.3);
    // The default of -1 is no possible factor here, so a value that was never stored would fail
    // the check.
    EXPECT_EQ(Engine::PlayerPrefs::GetFloat("SOUND_VOLUME_FACTOR", -1), 0.5f);
    EXPECT_EQ(Engine::PlayerPrefs::GetFloat("MUSIC_VOLUME_FACTOR", -1), 0.0f);
    // A sound whose fade-in runs under a factor is heard at the factor's share.
    mgr().StopAll();
    mgr().PlaySoundEx("coin", false, true);
    // 57 frames carry the sound past its 51-frame fade, and the coin lasts 2 seconds, so it is
    // still sounding at the end.
    Play(1.9);

    Sound::Recording r = Listen();
    // Two tones of other pitches at equal level, then the sound at half, then the sound alone.
    EXPECT_NEAR(Sound::Rms(r, 0.02, 0.28), std::sqrt(2.0) * One(), 0.003);
    // The coin at half level has a quarter of the power: 0.25 + 1 = 1.25, and the level is the
    // root of that.
    EXPECT_NEAR(Sound::Rms(r, 0.32, 0.58), std::sqrt(1.25) * One(), 0.003);
    EXPECT_NEAR(Sound::Rms(r, 0.62, 0.88), 0.5 * One(), 0.003);
    EXPECT_NEAR(Sound::Frequency(r, 0.62, 0.88), 1500, 1);
    // This sound started at 0.9, so the window begins after its fade has ended, 1.7 seconds later.
    EXPECT_NEAR(Sound::Rms(r, 0.9 + 1.75, 0.9 + 1.85), 0.5 * One(), 0.003);

    // The next start reads the stored factors.
    Engine::Audio::Start({"null", (dir / "capture2.wav").string()});
    AudioMgr::ResetForTests();
    StartPlayer();
    mgr().Init();
    EXPECT_EQ(mgr().soundVolumeFactor(), 0.5f);
    EXPECT_EQ(mgr().musicVolumeFactor(), 0.0f);
    mgr().PlaySound("click");
    mgr().PlayMusic("themeC", false, false, false);
    Play(0.3);
    Engine::Audio::Shutdown();
    r = Sound::ReadWav(dir / "capture2.wav");
    // The music plays at factor 0, so only the click is heard, at the stored half volume.
    EXPECT_NEAR(Sound::Rms(r, 0.02, 0.28), 0.5 * One(), 0.002);
    EXPECT_NEAR(Sound::Frequency(r, 0.02, 0.28), 1000, 1);
}

TEST_F(AudioMgrTest, StopAndPauseSoundFindEveryChannelOfTheName) {
    mgr().StopSound("coin");  // never played: nothing
    mgr().PlaySound("coin");
    mgr().PlaySound("click");
    mgr().PlaySound("coin");
    mgr().PlayMusic("themeB", true, false, false);
    Play(0.2);
    mgr().StopSound("coin");
    EXPECT_FALSE(Sound(0)->IsPlaying());
    EXPECT_TRUE(Sound(1)->IsPlaying());
    EXPECT_FALSE(Sound(2)->IsPlaying());
    EXPECT_TRUE(Music(2)->IsPlaying());
    mgr().PauseSound("click");
    EXPECT_FALSE(Sound(1)->IsPlaying());
    Play(0.2);
    mgr().StopAll();
    Play(0.2);

    const Sound::Recording r = Listen();
    // The two coins double the amplitude, which is four times the power; with the click and the
    // theme that makes 4 + 1 + 1 = 6.
    EXPECT_NEAR(Sound::Rms(r, 0.02, 0.18), std::sqrt(6.0) * One(), 0.005);  // 2 coins in phase, click, theme
    EXPECT_NEAR(Sound::Rms(r, 0.22, 0.38), One(), 0.001);
    EXPECT_NEAR(Sound::Frequency(r, 0.22, 0.38), 500, 1);
    EXPECT_LT(Sound::Rms(r, 0.41, 0.6), 1e-6);
}

TEST_F(AudioMgrTest, UnknownNamesBrokenClipsAndBadChannelsPlayNothing) {
    Testing::LogCapture log;
    mgr().PlaySound("nope");
    mgr().PlayMusic("nope2", false, false, false);
    EXPECT_EQ(mgr().GetCfgItem("nope3"), nullptr);
    mgr().PlaySound("broken");
    mgr().PlaySound("broken");  // remembered as missing: not loaded again
    mgr().PlayMusic("farMusic", false, false, false);
    Play(0.3);
    std::vector<std::string> errors;
    for (const auto& e : log.entries()) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.text);
    }
    // Six calls give five errors, since the second play of the broken clip logs nothing. The
    // checks below index the list, so a wrong count has to stop the test.
    ASSERT_EQ(errors.size(), 5u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], "null == audioCfg, name: nope");
    EXPECT_EQ(errors[1], "null == audioCfg, name: nope2");
    EXPECT_EQ(errors[2], "null == audioCfg, name: nope3");
    EXPECT_NE(errors[3].find("AudioClip 'broken': not a sound file"), std::string::npos) << errors[3];
    EXPECT_EQ(errors[4], "GetIdleMusicChannel Error, channel: 7");
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(Sound(i)->IsPlaying());

    const Sound::Recording r = Listen();
    EXPECT_EQ(Sound::Peak(r), 0);
}

TEST_F(AudioMgrTest, MusicOnTheFirstIdleChannelWaitsForNone) {
    // anyMusic names no channel, so four plays fill the four music channels. They start together
    // and in phase, so their amplitudes add to four times one tone.
    for (int i = 0; i < 5; ++i)
        mgr().PlayMusic("anyMusic", false, false, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Music(i)->IsPlaying()) << i;
    Play(0.2);
    const Sound::Recording r = Listen();
    EXPECT_NEAR(Sound::Rms(r, 0.02, 0.18), 4 * One(), 0.005);  // the fifth found no channel
}

}  // namespace
