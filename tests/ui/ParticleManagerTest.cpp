/*
 * Plays one effect through ParticleManager and checks its whole cycle: created under a shared
 * root, timed, returned to a cache by id when deactivated, and handed out again oldest first. Time
 * moves only through Steps, at a thirtieth of a second each, so lifetimes are tested by counting
 * steps just short of or just past the limit. The last two tests read pixels from a FrameRenderer
 * to show that effects appear over the background and over the interface, and that the picture is
 * restored once they end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ParticleFixture.h"
#include "engine/archive/Zip.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "support/PlayerFixture.h"
#include "ui/ParticleCache.h"
#include "ui/ParticleManager.h"
#include "ui/ParticleTimer.h"

namespace {

using ParticleTesting::kFixtures;
using ParticleTesting::kMissing;
using ParticleTesting::kSparks;
using ParticleTesting::Read;

using ParticleManagerTest = ParticleTesting::ParticleTest;

TEST_F(ParticleManagerTest, CachedEffectsComeBackInTheOrderTheyFinished) {
    Engine::GameObject* first = mgr.PlayParticle(kSparks, 2, true);
    Steps(15);  // half a second
    // Starting half a second apart fixes the order of finishing: the first ends at about 2 s, the
    // second at about 2.5 s.
    Engine::GameObject* second = mgr.PlayParticle(kSparks, 2, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);  // the first still plays: it is not in the cache
    EXPECT_EQ(first->name(), "Sparks");
    EXPECT_EQ(first->transform()->parent()->gameObject()->name(), ParticleManager::kRootName);
    EXPECT_EQ(second->transform()->parent(), first->transform()->parent());
    EXPECT_EQ(first->transform()->position(), (Engine::Vector3{100, 60, 0}));  // the template's own place
    ASSERT_NE(first->GetComponent<ParticleTimer>(), nullptr);
    EXPECT_EQ(first->GetComponent<ParticleTimer>()->id(), kSparks);
    EXPECT_EQ(first->GetComponent<ParticleTimer>()->LimitTime(), 2);
    EXPECT_EQ(Cached(kSparks), 0u);

    // The first has now run 15 + 46 = 61 steps, just past its 2 s, while the second has run only
    // 46, about 1.53 s. Fifteen more steps bring the second to 61 as well.
    Steps(46);  // 2.03 s after the first
    EXPECT_FALSE(first->activeSelf());
    EXPECT_TRUE(second->activeSelf());
    EXPECT_EQ(Cached(kSparks), 1u);
    Steps(15);
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(Cached(kSparks), 2u);

    // Both are idle now, so the cache must give the one that finished first. The duration is 1
    // instead of 2 to show that a reused timer takes the new limit.
    EXPECT_EQ(mgr.PlayParticle(kSparks, 1, true), first);
    EXPECT_EQ(mgr.PlayParticle(kSparks, 1, true), second);
    EXPECT_EQ(Cached(kSparks), 0u);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->GetComponent<ParticleTimer>()->LimitTime(), 1);
    auto* ps = first->GetComponent<Engine::ParticleSystem>();
    EXPECT_TRUE(ps->isPlaying());  // played afresh
    EXPECT_EQ(ps->time(), 0);
    // 31 steps are about 1.03 s: past the new limit of 1 but well short of the old limit of 2,
    // which would leave the effect active here.
    Steps(31);  // the new, shorter lifetime
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(Cached(kSparks), 2u);
    EXPECT_EQ(first->GetComponents<ParticleTimer>().size(), 1u);  // one timer through every cycle
}

TEST_F(ParticleManagerTest, WithoutADurationTheEffectStaysAndWithoutCacheItIsDestroyed) {
    Engine::GameObject* forever = mgr.PlayParticle(kSparks, 0, true);
    Engine::GameObject* once = mgr.PlayParticle(kSparks, 1.5f, false);
    ASSERT_NE(forever, nullptr);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(forever->GetComponent<ParticleTimer>(), nullptr);
    EXPECT_EQ(once->GetComponent<ParticleTimer>(), nullptr);
    // A Ref compares equal to null once its object is destroyed. The raw pointer would dangle, so
    // the later checks on the destroyed effect go through the Ref.
    Engine::Ref<Engine::GameObject> onceRef(once), foreverRef(forever);
    Steps(42);  // 1.4 s
    EXPECT_NE(onceRef, nullptr);
    // 42 + 4 = 46 steps are about 1.53 s, just past the 1.5 s duration.
    Steps(4);
    EXPECT_EQ(onceRef, nullptr);
    Steps(300);
    ASSERT_NE(foreverRef, nullptr);
    EXPECT_TRUE(forever->activeSelf());
    EXPECT_EQ(Cached(kSparks), 0u);
}

TEST_F(ParticleManagerTest, DeactivatingACachedEffectEarlyReturnsItAtOnce) {
    Engine::GameObject* effect = mgr.PlayParticle(kSparks, 5, true);
    ASSERT_NE(effect, nullptr);
    Steps(3);
    // Deactivating is what puts the effect in the cache, not the end of the count, so no step is
    // needed before the next check.
    effect->SetActive(false);
    EXPECT_EQ(Cached(kSparks), 1u);
    // 200 steps are about 6.7 s, beyond the 5 s limit. A timer still counting would add the same
    // effect a second time.
    Steps(200);  // its lifetime passing changes nothing: the timer is not counting
    EXPECT_EQ(Cached(kSparks), 1u);
    EXPECT_EQ(mgr.PlayParticle(kSparks, 5, true), effect);
    EXPECT_TRUE(effect->activeInHierarchy());
}

TEST_F(ParticleManagerTest, ClearCacheDestroysTheRootAndTheNextEffectMakesANewOne) {
    Engine::GameObject* idle = mgr.PlayParticle(kSparks, 0.5f, true);
    Engine::GameObject* playing = mgr.PlayParticle(kSparks, 0, false);
    Steps(20);
    ASSERT_EQ(Cached(kSparks), 1u);
    Engine::Ref<Engine::GameObject> idleRef(idle), playingRef(playing);
    // Held by Ref so that the root's destruction can be seen after the step below.
    Engine::Ref<Engine::Transform> oldRoot = playing->transform()->parent();

    mgr.ClearCache();
    EXPECT_EQ(Cached(kSparks), 0u);
    // Requested before any step has run, when the old root may still be waiting for destruction.
    // The new effect must not be attached to that root, or it would be destroyed with it.
    Engine::GameObject* fresh = mgr.PlayParticle(kSparks, 0.5f, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, idle);
    Steps(1);
    EXPECT_EQ(oldRoot, nullptr);
    EXPECT_EQ(idleRef, nullptr);
    EXPECT_EQ(playingRef, nullptr);
    ASSERT_NE(fresh->transform()->parent(), nullptr);
    EXPECT_EQ(fresh->transform()->parent()->gameObject()->name(), ParticleManager::kRootName);
    // Finding the root by name must give the new one, which also shows that the old one no longer
    // answers to that name.
    EXPECT_EQ(Engine::Scene::active()->Find(ParticleManager::kRootName),
              fresh->transform()->parent()->gameObject());
}

TEST_F(ParticleManagerTest, ACachedEffectDestroyedWhileIdleIsMadeAgain) {
    Engine::GameObject* effect = mgr.PlayParticle(kSparks, 0.2f, true);
    Steps(10);
    ASSERT_EQ(Cached(kSparks), 1u);
    // Destroyed at once instead of at the end of a step, so the next PlayParticle meets a cache
    // whose only effect is already gone. It must neither return the dead object nor fail.
    Engine::Object::DestroyImmediate(effect);
    Engine::GameObject* again = mgr.PlayParticle(kSparks, 0.2f, true);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(Cached(kSparks), 0u);
    ASSERT_NE(again->GetComponent<ParticleTimer>(), nullptr);
    Steps(10);
    EXPECT_EQ(Cached(kSparks), 1u);
}

TEST_F(ParticleManagerTest, AnUnknownOrBrokenEffectIsNullAndLogged) {
    Testing::LogCapture log;
    EXPECT_EQ(mgr.PlayParticle(99, 1, true), nullptr);
    EXPECT_EQ(mgr.PlayParticle(kMissing, 1, true), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "getResourceItem error, not contain id: 99"));
    // A failed play leaves nothing behind, not even an empty root in the scene.
    EXPECT_EQ(Engine::Scene::active()->Find(ParticleManager::kRootName), nullptr);
}

TEST_F(ParticleManagerTest, TheCacheHandsOutTheOldestAndRemovesByTimer) {
    Engine::GameObject* a = mgr.PlayParticle(kSparks, 0, false);
    auto* ta = a->AddComponent<ParticleTimer>();
    auto* tb = a->AddComponent<ParticleTimer>();
    // Remove is given only the timer and no id, so both timers carry the id they are added under.
    ta->m_id = tb->m_id = 7;
    ParticleCache cache;
    EXPECT_EQ(cache.Get(7), nullptr);
    cache.Add(7, ta);
    cache.Add(7, tb);
    cache.Add(7, ta);
    // After adding ta, tb, ta, this must take out every ta: the first Get then gives tb and the
    // second gives null.
    cache.Remove(ta);
    EXPECT_EQ(cache.Get(7).get(), tb);
    EXPECT_EQ(cache.Get(7), nullptr);
}

TEST_F(ParticleManagerTest, AnEffectDrawsOverTheScreen) {
    Engine::FrameRenderer frame(200, 100);
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    camera->SetBackgroundColor({0.05f, 0.05f, 0.15f, 1});
    player->SetRenderer([&] { frame.Render(); });
    ASSERT_NE(mgr.PlayParticle(kSparks, 0, false), nullptr);
    // 12 steps are 0.4 s, time enough for sparks to spread around the effect's place.
    Steps(12);
    // Sparks rise from (100, 60) and fall: the frame is lit around there, dark in its corners.
    int lit = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 60; x < 140; ++x)
            lit += frame.screen().GetPixel(x, y).r > 120;
    }
    EXPECT_GT(lit, 200);
    for (auto [x, y] : {std::pair{2, 2}, {197, 2}, {2, 97}, {197, 97}}) {
        const Engine::Color32 c = frame.screen().GetPixel(x, y);
        // The background's red of 0.05 is about 13 out of 255, so a value under 20 means no spark
        // has reached the corner, while the count above takes only pixels over 120.
        EXPECT_LT(c.r, 20) << x << "," << y;
    }
    // The picture is written only when the variable names a file; an ordinary run leaves nothing
    // on disk.
    if (const char* out = std::getenv("HOLLIN_PARTICLE_SHOT")) {
        const auto png = frame.screen().EncodePNG();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    player.reset();  // before the frame goes
}

TEST_F(ParticleManagerTest, EffectsDrawOverTheInterfaceAndTheInterfaceShowsAgainWhereTheyLeave) {
    Engine::FrameRenderer frame(100, 60);
    Engine::Canvas::SetFrame(&frame);
    player->SetRenderer([&] { frame.Render(); });
    Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>()->SetBackgroundColor(
        Engine::Color::black());
    Engine::GameObject* canvas = Engine::GameObject::CreateWithRect("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    Engine::GameObject* panel = Engine::GameObject::CreateWithRect("Panel");
    panel->transform()->SetParent(canvas->transform(), false);
    // Centred on the 100×60 frame, the panel covers x 10 to 90 and y 10 to 50.
    static_cast<Engine::RectTransform*>(panel->transform())->SetSizeDelta({80, 40});
    panel->AddComponent<Engine::Image>()->SetColor({0, 0, 1, 1});

    Engine::GameObject* effect = Engine::GameObject::Create("Dot");
    effect->transform()->SetPosition({50, 30, 0});
    auto* ps = effect->AddComponent<Engine::ParticleSystem>();
    // With no rate and no speed, the one emitted particle is the only one and stays in place. At
    // 10×10 around (50, 30) it leaves the panel's pixel at (50, 15) uncovered.
    ps->SetRateOverTime(0);
    ps->SetStartSpeed({0, 0});
    ps->SetStartSize({10, 10});
    ps->SetStartLifetime({0.1f, 0.1f});
    ps->Emit(1);
    Steps(1);
    const Engine::Color32 centre = frame.screen().GetPixel(50, 30);
    // Green tells the two apart: the blue panel has none, a white dot has nearly 255.
    EXPECT_GT(centre.g, 200);  // a white dot over the blue panel, not under it
    EXPECT_EQ(frame.screen().GetPixel(50, 15), (Engine::Color32{0, 0, 255, 255}));
    // Four steps in all are about 0.13 s, past the particle's 0.1 s lifetime, so the panel must be
    // painted again where the dot was.
    Steps(3);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(frame.screen().GetPixel(50, 30), (Engine::Color32{0, 0, 255, 255}));
    // With the dot gone and nothing else moving, a further step must find nothing to redraw.
    Steps(1);
    EXPECT_TRUE(frame.changedRects().empty());
    player.reset();
    // The frame is a local of this test, so the canvas must let go of it before it is destroyed.
    Engine::Canvas::SetFrame(nullptr);
}

}  // namespace
