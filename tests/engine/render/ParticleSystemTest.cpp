/*
 * Drives a particle system through time and checks how many particles are alive, then what a
 * camera shows of them. MakeSystem() builds a system that emits nothing by itself, so a test
 * switches on just the rate, burst or Emit() it measures. Time moves in two ways: Simulate()
 * advances one system directly, while Steps() runs the fixture's frames and, once WithScreen() has
 * installed a renderer, draws too. Pixel tests therefore call WithScreen() first and read the
 * result from `frame` after Steps(). The last test builds its system from a template instead.
 */
#include "engine/render/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "support/PlayerFixture.h"

using namespace RenderTesting;
using Engine::ParticleSystem;

namespace {

// `frame` stays empty until a test calls WithScreen(), so tests that just count particles must not
// touch it.
class ParticleSystemTest : public Testing::PlayerTest {
protected:
    // A system at `at` (world units are screen pixels, y up) that does not move its particles.
    ParticleSystem* MakeSystem(Engine::Vector2 at = {0, 0}, bool play = false) {
        Engine::GameObject* go = Engine::GameObject::Create("Effect");
        go->transform()->SetPosition({at.x, at.y, 0});
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->SetPlayOnAwake(false);
        // A fixed seed makes values drawn from ranges, such as lifetimes and directions, repeat
        // from run to run.
        ps->SetRandomSeed(7);
        ps->SetStartSpeed({0, 0});
        // 100 s outlasts the time these tests simulate, so unless a test shortens it,
        // particleCount() equals the number emitted since the last Clear().
        ps->SetStartLifetime({100, 100});
        ps->SetRateOverTime(0);
        if (play) ps->Play();
        return ps;
    }

    // A black screen drawn by one camera at every frame's end.
    void WithScreen(int w, int h) {
        frame = std::make_unique<Engine::FrameRenderer>(w, h);
        auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
        camera->SetBackgroundColor(Engine::Color::black());
        // The lambda holds `this` and looks `frame` up when it runs, so it draws with the renderer
        // the fixture owns at that moment.
        player->SetRenderer([this] { frame->Render(); });
    }

    std::unique_ptr<Engine::FrameRenderer> frame;
};

TEST_F(ParticleSystemTest, RateEmitsEvenlyOverTheCycleAndStopsAfterItUnlessLooping) {
    struct Case {
        float rate, duration;
        bool loop;
        int frames;
        float dt;
        int alive;
    };
    // At 8 a second, a 0.125 s step owes exactly one particle: 24 steps cover 3 s and give 24 when
    // looping, but 8 when emission ends after the 1 s cycle. At 3 a second, a 1/30 s step owes
    // 0.1, so a remainder dropped between frames would leave the count at 0 instead of 3.
    const Case cases[] = {
        {8, 1, false, 4, 0.125f, 4},       // half a cycle
        {8, 1, false, 8, 0.125f, 8},       // the whole cycle
        {8, 1, false, 24, 0.125f, 8},      // nothing after it
        {8, 1, true, 24, 0.125f, 24},      // looping goes on
        {3, 10, false, 30, 1.0f / 30, 3},  // fractions add up across frames
        {100, 1, false, 1, 1, 100},        // one long frame emits all it owes
    };
    for (const Case& c : cases) {
        ParticleSystem* ps = MakeSystem();
        ps->SetRateOverTime(c.rate);
        ps->SetDuration(c.duration);
        ps->SetLoop(c.loop);
        ps->Play();
        for (int i = 0; i < c.frames; ++i)
            ps->Simulate(c.dt);
        EXPECT_EQ(ps->particleCount(), c.alive) << c.rate << "/s for " << c.frames << " x " << c.dt;
        // Holds even for cases whose cycle is over: the system counts as playing while its
        // particles live.
        EXPECT_TRUE(ps->isPlaying());
        // The small margin makes a run that just reaches the duration count as finished despite
        // float rounding: 8 x 0.125 = 1 is not below 0.9999, so emission must have ended.
        EXPECT_EQ(ps->isEmitting(), c.loop || c.frames * c.dt < c.duration - 1e-4f);
        // Removed at once, so the next case starts without this system.
        Engine::Object::DestroyImmediate(ps->gameObject());
    }
}

TEST_F(ParticleSystemTest, BurstsFireAtTheirTimeInEveryCycleAndMaxParticlesCaps) {
    ParticleSystem* ps = MakeSystem();
    ps->SetDuration(1);
    // Looping is not set here, so the second cycle relies on it being the default. The 0.55 s
    // burst falls in the fifth step (0.5 to 0.625), lifting the count from 5 to 8; the ninth step
    // begins the second cycle and fires the first burst again, giving 13.
    ps->SetBursts({{0, 5}, {0.55f, 3}});
    ps->Play();
    std::vector<int> counts;
    for (int i = 0; i < 10; ++i) {
        ps->Simulate(0.125f);
        counts.push_back(ps->particleCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{5, 5, 5, 5, 8, 8, 8, 8, 13, 13}));

    // The clock stands at 1.25 s with 13 particles. The next eight steps reach 2.25 s and bring
    // bursts of 3 and 5, but there is room for one more, so the count stops at 14.
    ps->SetMaxParticles(14);
    for (int i = 0; i < 8; ++i)
        ps->Simulate(0.125f);
    EXPECT_EQ(ps->particleCount(), 14);
}

TEST_F(ParticleSystemTest, ParticlesDieAtTheEndOfTheirLifetimeAndAFinishedSystemStops) {
    ParticleSystem* ps = MakeSystem();
    // 0.35 lies between two 0.1 s steps, so rounding cannot decide whether a particle is alive:
    // 0.3 s old it lives, 0.4 s old it is gone. The 0.2 s duration ends sooner, which gives a
    // stretch where the system plays without emitting.
    ps->SetStartLifetime({0.35f, 0.35f});
    ps->SetDuration(0.2f);
    ps->SetLoop(false);
    ps->SetBursts({{0, 4}});
    ps->Play();
    Steps(1, 0.1f);  // the frame clock drives it
    EXPECT_EQ(ps->particleCount(), 4);
    Steps(3, 0.1f);  // 0.3 s old: still there
    EXPECT_EQ(ps->particleCount(), 4);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    Steps(1, 0.1f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());

    // Lifetimes drawn from a range all fall inside it.
    ps->SetStartLifetime({0.1f, 0.5f});
    ps->SetBursts({{0, 50}});
    // The system stopped by itself above; Play() starts a new cycle, so the burst at time 0 fires
    // again.
    ps->Play();
    ps->Simulate(0.05f);
    EXPECT_EQ(ps->particleCount(), 50);
    // 0.05 + 0.049 = 0.099 s stays just under the shortest lifetime of 0.1 s, so none may have
    // died.
    ps->Simulate(0.049f);
    EXPECT_EQ(ps->particleCount(), 50);
    // Even without the step that emitted them, the particles are now 0.049 + 0.46 = 0.509 s old,
    // past the longest lifetime of 0.5 s.
    ps->Simulate(0.46f);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, StopEndsEmissionClearRemovesParticlesPlayRestarts) {
    ParticleSystem* ps = MakeSystem({}, true);
    // Set after Play(), so the new rate has to take effect in a running system: 10 a second over
    // 0.5 s gives 5.
    ps->SetRateOverTime(10);
    for (int i = 0; i < 5; ++i)
        ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 5);  // the ones out live on
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    ps->Play();
    EXPECT_EQ(ps->time(), 0);
    // Three particles in 0.3 s show that the new run carries over neither the old particles nor
    // the time spent stopped.
    ps->Simulate(0.3f);
    EXPECT_EQ(ps->particleCount(), 3);
    ps->Clear();  // while playing: emission goes on
    EXPECT_TRUE(ps->isPlaying());
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 1);

    // Deactivating takes them all; activating plays afresh when it plays on awake.
    ps->SetPlayOnAwake(true);
    ps->gameObject()->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    ps->gameObject()->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_EQ(ps->time(), 0);
}

TEST_F(ParticleSystemTest, DrawsOverItsCameraWhereTheParticlesAre) {
    WithScreen(64, 64);
    // World y points up and screen y down, so on a 64 px screen y = 30 lands on row 64 - 30 = 34.
    // The dot is 12 wide, and column 25 is 5 px from its centre, still inside the 6 px radius but
    // in the soft rim.
    ParticleSystem* dot = MakeSystem({20, 30});
    dot->SetStartSize({12, 12});
    dot->SetStartColor({1, 0, 0, 1});
    dot->Emit(1);

    auto green = std::make_shared<Engine::Texture2D>(4, 4);
    green->Fill({0, 255, 0, 255});
    ParticleSystem* square = MakeSystem({48, 48});
    // An 8 px square centred on column 48, row 16 covers columns 44 to 52 and rows 12 to 20. The
    // two green samples sit just inside opposite corners, where a textured particle must be at
    // full strength.
    square->SetStartSize({8, 8});
    square->SetTexture(green);
    square->Emit(1);

    Steps(1);
    const Engine::Texture2D& screen = frame->screen();
    EXPECT_TRUE(PixelIs(screen, 20, 34, kRed, 40));  // the dot's centre, y turned down
    const Engine::Color32 rim = screen.GetPixel(25, 34);
    EXPECT_GT(rim.r, 0);
    EXPECT_LT(rim.r, 200);  // softer towards its edge
    EXPECT_TRUE(PixelIs(screen, 45, 13, kGreen));
    EXPECT_TRUE(PixelIs(screen, 51, 19, kGreen));
    for (auto [x, y] : {std::pair{5, 5}, {20, 50}, {40, 40}, {48, 25}})
        EXPECT_TRUE(PixelIs(screen, x, y, kBlack)) << x << "," << y;

    // With the variable set to a file path, the screen is also written there as a PNG to look at;
    // the checks do not depend on it.
    if (const char* out = std::getenv("HOLLIN_PARTICLE_SHOT")) {
        const auto png = screen.EncodePNG();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
}

TEST_F(ParticleSystemTest, OnlyFramesWithParticlesRepaintAndTheyRepaintWhereTheyLeft) {
    WithScreen(64, 64);
    // Two frames, because the first may paint the empty screen; after the second nothing has
    // changed and the list must be empty.
    Steps(1);
    Steps(1);
    EXPECT_TRUE(frame->changedRects().empty());

    ParticleSystem* ps = MakeSystem({10, 10});
    ps->SetStartSize({6, 6});
    // Angle 0 with no spread sends the particle straight right, 10 px per 0.1 s step: from column
    // 10 to 20, then 30, on row 64 - 10 = 54.
    ps->SetStartSpeed({100, 100});
    ps->SetAngle(0);
    ps->SetSpread(0);
    // Long enough to be drawn at 0.1 and 0.2 s, and over by the third step at 0.3 s.
    ps->SetStartLifetime({0.25f, 0.25f});
    ps->SetStartColor({1, 1, 1, 1});
    ps->Emit(1);
    Steps(1, 0.1f);
    ASSERT_FALSE(frame->changedRects().empty());
    // A 6 px particle that moved 10 px spans 16 px, so 20 allows a rect around both places but
    // rejects a repaint of the whole 64 px screen.
    for (const Engine::PixelRect& r : frame->changedRects()) {
        EXPECT_LE(r.width, 20);
        EXPECT_LE(r.height, 20);
    }
    EXPECT_GT(frame->screen().GetPixel(20, 54).r, 200);  // moved 10 to the right

    Steps(1, 0.1f);
    EXPECT_TRUE(PixelIs(frame->screen(), 20, 54, kBlack));  // the old place is repainted
    EXPECT_GT(frame->screen().GetPixel(30, 54).r, 200);
    Steps(1, 0.1f);  // dead: its last place is cleared
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(frame->changedRects().empty());
    EXPECT_TRUE(PixelIs(frame->screen(), 30, 54, kBlack));
    Steps(1, 0.1f);
    EXPECT_TRUE(frame->changedRects().empty());

    // A system that goes away with particles out repaints their place.
    ps->Emit(1);
    // 0.01 s at 100 px a second moves the new particle 1 px, to column 11.
    Steps(1, 0.01f);
    EXPECT_GT(frame->screen().GetPixel(11, 54).r, 200);
    Engine::Object::Destroy(ps->gameObject());
    Steps(1, 0.01f);
    EXPECT_TRUE(PixelIs(frame->screen(), 11, 54, kBlack));
}

TEST_F(ParticleSystemTest, AFixedSeedDrawsTheSameEffectEveryPlay) {
    WithScreen(64, 64);
    ParticleSystem* ps = MakeSystem({32, 32});
    // At most 60 x 0.3 = 18 px from the centre, plus half of the largest size, keeps the particles
    // on the screen, so the pixels compared hold the whole effect.
    ps->SetStartSpeed({20, 60});
    ps->SetSpread(360);
    ps->SetStartSize({2, 6});
    ps->SetBursts({{0, 30}});
    // Clear() is needed because the particles live 100 s and would otherwise show up in the next
    // run's picture. The seed is set before Play() so that the burst draws its values from it.
    const auto run = [&](std::uint32_t seed) {
        ps->Stop();
        ps->Clear();
        ps->SetRandomSeed(seed);
        ps->Play();
        Steps(3, 0.1f);
        return frame->ReadPixels();
    };
    const auto first = run(11);
    EXPECT_EQ(run(11), first);
    // Guards the check above: if the seed were ignored, or nothing drawn, all runs would match.
    EXPECT_NE(run(12), first);
}

TEST_F(ParticleSystemTest, TemplatesSetThePublishedFields) {
    Engine::Camera::RegisterComponents();
    const auto tpl =
        Engine::Template::Parse(R"({ "name": "Sparks", "components": [ { "type": "ParticleSystem",
        "duration": 2, "loop": false, "playOnAwake": true, "maxParticles": 50, "startLifetime": [0.5, 1],
        "startSpeed": 30, "startSize": [4, 8], "startColor": [1, 0.5, 0, 1], "gravity": [0, -100],
        "rateOverTime": 0, "bursts": [ { "time": 0, "count": 12 }, { "time": 1, "count": 4 } ],
        "angle": 45, "spread": 30, "radius": 3, "sizeOverLifetime": { "start": 1, "end": 0 },
        "colorOverLifetime": { "end": [1, 1, 1, 0] }, "randomSeed": 5 } ] })",
                                "Sparks.prefab");
    Engine::GameObject* go = tpl->Instantiate();
    ASSERT_NE(go, nullptr);
    auto* ps = go->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->duration(), 2);
    EXPECT_FALSE(ps->loop());
    EXPECT_EQ(ps->maxParticles(), 50);
    EXPECT_EQ(ps->startLifetime(), (Engine::ParticleRange{0.5f, 1}));
    // A single number in the template fills both ends of the range.
    EXPECT_EQ(ps->startSpeed(), (Engine::ParticleRange{30, 30}));
    EXPECT_EQ(ps->gravity(), (Engine::Vector2{0, -100}));
    ASSERT_EQ(ps->bursts().size(), 2u);
    EXPECT_EQ(ps->bursts()[1].count, 4);
    EXPECT_EQ(ps->sizeOverLifetime().end, 0);
    // The template gives just the end colour, so the start keeps its default of white.
    EXPECT_EQ(ps->colorOverLifetime().start, Engine::Color::white());
    EXPECT_EQ(ps->colorOverLifetime().end.a, 0);
    // Naming a seed in the template also turns automatic seeding off.
    EXPECT_FALSE(ps->useAutoRandomSeed());
    EXPECT_EQ(ps->randomSeed(), 5u);
    EXPECT_TRUE(ps->isPlaying());  // the values were there before it woke
    // With a rate of 0, the first 0.1 s brings just the burst of 12 at time 0; the 4 at 1 s are
    // still to come.
    Steps(1, 0.1f);
    EXPECT_EQ(ps->particleCount(), 12);

    // Wrong type, too many numbers for a range, and an unknown key in a burst. The error has to
    // come from Parse(), before anything is instantiated.
    for (const char* bad :
         {R"("startLifetime": "long")", R"("startSize": [1, 2, 3])", R"("bursts": [ { "when": 1 } ])"}) {
        const std::string doc =
            std::string(R"({ "name": "Bad", "components": [ { "type": "ParticleSystem", )") + bad + " } ] }";
        EXPECT_THROW(Engine::Template::Parse(doc, "Bad.prefab"), Engine::TemplateError) << bad;
    }
}

}  // namespace
