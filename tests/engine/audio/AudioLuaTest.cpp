/*
 * Drives the audio bindings from a Lua script and checks the sound that comes out. The fixture
 * records the null output to a WAV file, registers the bound classes and gives scripts a speaker()
 * function that returns a C++ source. The script builds a streamed clip, plays it on that source
 * and returns what it sees. The test then steps the player past the clip's end, shuts the output
 * down and measures the file.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/lua/Register.h"
#include "engine/core/GameObject.h"
#include "engine/core/lua/Register.h"
#include "engine/lua/LuaState.h"
#include "support/PlayerFixture.h"

namespace {

namespace Sound = Testing::Sound;

class AudioLuaTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Audio::Start({"null", (dir / "capture.wav").string()});
        Engine::Lua::Binder b = lua.binder();
        // The engine's base classes first: a source is a behaviour to the scripts.
        Register_Object(b);
        Register_Component(b);
        Register_Behaviour(b);
        Register_AudioClip(b);
        Register_AudioSource(b);
        speaker = Engine::GameObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
        // Reads the member when the script calls it, so the fixture must outlive any call.
        b.Function("", "speaker", [this] { return speaker; });
    }
    void TearDown() override {
        Engine::Audio::Shutdown();
        PlayerTest::TearDown();
    }

    // As a member it is destroyed after TearDown() has shut the output down, so a clip still
    // playing keeps the Lua functions it reads from.
    Engine::Lua::LuaState lua;
    Engine::AudioSource* speaker = nullptr;
};

TEST_F(AudioLuaTest, AScriptMakesAClipFromItsReaderAndPlaysIt) {
    auto r = lua.DoString(R"(
        local positions = {}
        local clip = UnityEngine.AudioClip.Create("lua", 9600, 1, 48000, true,
            function(n)
                local t = {}
                for i = 1, n do t[i] = 0.5 * math.sin(2 * math.pi * 500 * (i - 1) / 48000) end
                return t
            end,
            function(at) positions[#positions + 1] = at end)
        local s = speaker()
        s.clip = clip
        s.volume = 0.5
        s:Play()
        return clip.samples, clip.frequency, clip.length, s.isPlaying, s.clip.name, #positions, clip:GetData(2, 1)[1]
    )");
    // The checks below index seven results, so a wrong count has to end the test here.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(std::get<double>(r[0]), 9600);
    EXPECT_EQ(std::get<double>(r[1]), 48000);
    EXPECT_NEAR(std::get<double>(r[2]), 0.2, 1e-6);
    EXPECT_TRUE(std::get<bool>(r[3]));
    EXPECT_EQ(std::get<std::string>(r[4]), "lua");
    EXPECT_EQ(std::get<double>(r[5]), 1);
    // GetData(2, 1) starts at sample 1, so its first value is 0.5 * sin(2 * pi * 500 / 48000),
    // about 0.0327, and not the zero of sample 0.
    EXPECT_NEAR(std::get<double>(r[6]), 0.5 * std::sin(2 * M_PI * 500 / 48000), 1e-6);
    // Nine frames of 1/30 s make 0.3 s, past the clip's 9600 / 48000 = 0.2 s.
    Steps(9);
    EXPECT_FALSE(speaker->isPlaying());

    Engine::Audio::Shutdown();
    const Sound::Recording rec = Sound::ReadWav(dir / "capture.wav");
    // The tone peaks at 0.5 and the volume halves it to 0.25, an RMS of about 0.177.
    EXPECT_NEAR(Sound::Rms(rec, 0.01, 0.19), 0.25 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(Sound::Frequency(rec, 0.01, 0.19), 500, 0.5);
    EXPECT_NEAR(Sound::Audible(rec).second, 0.2, 0.001);
}

}  // namespace
