/*
 * Checks how a back-end is chosen by name, first in a small registry built for the purpose and
 * then among the real audio outputs. ThreeOutputs() fills the small one, and the plain tests
 * create from it, list it and try to register badly. The audio tests then go through Engine::Audio
 * as well, whose output is reached by static calls and outlasts a test body, so their fixture
 * shuts it down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioBackends.h"
#include "engine/audio/null/NullAudioDevice.h"
#include "engine/core/Backends.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::BackendError;
using Engine::Backends;

// A service of its own, so the registry's rules show without a device.
struct Output {
    virtual ~Output() = default;
    virtual std::string name() const = 0;
    int rate = 0;
};
template <const char* Name>
struct NamedOutput : Output {
    explicit NamedOutput(int r) { rate = r; }
    std::string name() const override { return Name; }
};
// A string literal cannot be a template argument, but an array with static storage can, so the
// names live here.
constexpr char kQuiet[] = "quiet";
constexpr char kLoud[] = "loud";
constexpr char kBroken[] = "broken";

// Registration order matters, since Names() and Candidates() are expected to keep it. The probe
// for "loud" copies the flag, because the registry is returned and may ask after this call has
// ended.
Backends<Output, int> ThreeOutputs(bool loudHere) {
    Backends<Output, int> b("output", "quiet");
    b.Register<NamedOutput<kLoud>>("loud", [loudHere] { return loudHere; });
    b.Register<NamedOutput<kBroken>>("broken");
    b.Register<NamedOutput<kQuiet>>("quiet");
    return b;
}

TEST(Backends, MakesByNameTheHeadlessOneWithoutAndRefusesAnUnknownName) {
    const auto b = ThreeOutputs(true);
    EXPECT_EQ(b.Create("loud", 44100)->name(), "loud");
    EXPECT_EQ(b.Create("loud", 44100)->rate, 44100);
    EXPECT_EQ(b.Create("", 8000)->name(), "quiet");
    EXPECT_EQ(b.Names(), (std::vector<std::string>{"loud", "broken", "quiet"}));
    try {
        // Differs from "loud" by one capital, so it shows that names are matched by case. Catching
        // by hand lets the text be compared as well as the type.
        b.Create("Loud", 1);
        FAIL() << "an unknown name was made";
    } catch (const BackendError& e) {
        EXPECT_STREQ(e.what(), "no output back-end \"Loud\" (there are loud, broken or quiet)");
    }
    EXPECT_FALSE(b.Has("Loud"));
}

TEST(Backends, AvailabilityOrdersWhatIsTriedButNeverRefusesANamedBackend) {
    EXPECT_EQ(ThreeOutputs(true).Candidates(), (std::vector<std::string>{"loud", "broken", "quiet"}));
    const auto b = ThreeOutputs(false);
    // The probe for "loud" says no, so it drops out of the list; "broken" was registered without a
    // probe and counts as available.
    EXPECT_EQ(b.Candidates(), (std::vector<std::string>{"broken", "quiet"}));
    EXPECT_FALSE(b.IsAvailable("loud"));
    EXPECT_TRUE(b.IsAvailable("broken"));
    // Asking about an unknown name answers false, where Create() would throw.
    EXPECT_FALSE(b.IsAvailable("nowhere"));
    // Asked for outright, it is made, and its own error would say why it cannot run.
    EXPECT_EQ(b.Create("loud", 1)->name(), "loud");
}

TEST(Backends, ANameRegisteredTwiceOrEmptyIsAMistake) {
    auto b = ThreeOutputs(true);
    // The name is what clashes, not the type: NamedOutput<kLoud> is already registered once, yet
    // "quiet" is taken.
    EXPECT_THROW(b.Register<NamedOutput<kLoud>>("quiet"), std::logic_error);
    EXPECT_THROW(b.Register<NamedOutput<kLoud>>(""), std::logic_error);
    EXPECT_EQ(b.Names().size(), 3u);
}

class AudioBackendsTest : public Testing::PlayerTest {
protected:
    void TearDown() override {
        Engine::Audio::Shutdown();
        PlayerTest::TearDown();
    }
};

TEST_F(AudioBackendsTest, TheOutputsAreNullAndSdlWithNullTheDefault) {
    const auto& outputs = Engine::AudioBackends();
    EXPECT_EQ(outputs.Names(), (std::vector<std::string>{"null", "sdl"}));
    EXPECT_EQ(outputs.headless(), "null");
    const auto device = outputs.Create("", 22050, 1);
    // A null device fails this cast too, and ASSERT then ends the test before the lines below
    // dereference it.
    ASSERT_NE(dynamic_cast<Engine::NullAudioDevice*>(device.get()), nullptr);
    EXPECT_EQ(device->sampleRate(), 22050);
    EXPECT_EQ(device->channels(), 1);
}

TEST_F(AudioBackendsTest, AnUnknownOutputIsRefusedAndTheNextUseIsHeadless) {
    Engine::AudioOptions options;
    options.backend = "speakers";
    try {
        Engine::Audio::Start(options);
        FAIL() << "an unknown output started";
    } catch (const BackendError& e) {
        EXPECT_STREQ(e.what(), "no audio back-end \"speakers\" (there are null or sdl)");
    }
    // Comes before the two queries below, which are expected to answer as the headless output does
    // even though Start() threw.
    EXPECT_FALSE(Engine::Audio::running());
    EXPECT_EQ(Engine::Audio::outputSampleRate(), 48000);
    EXPECT_EQ(Engine::Audio::backendName(), "null");
}

}  // namespace
