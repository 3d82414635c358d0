// The interface services when the scene changes under them: clicks on objects that are gone or
// switched off, a guide whose target is destroyed while the hole closes, and the effect cache cleared
// while effects play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PanelTestSupport.h"
#include "ParticleFixture.h"
#include "engine/archive/Zip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "ui/EventListen.h"
#include "ui/EventPermeate.h"
#include "ui/GuideMaskBhv.h"
#include "ui/GuideMaskImage.h"
#include "ui/ParticleManager.h"
#include "ui/ParticleTimer.h"

namespace {

using Engine::Vector2;

class UiFaults : public PanelTesting::PanelTest {
protected:
    Engine::Transform* game() const { return GlobalObjs::s_gamePanel.get(); }

    GuideMaskBhv* MakeMask() {
        Engine::GameObject* go = Engine::GameObject::CreateWithRect("GuideMask");
        go->transform()->SetParent(GlobalObjs::s_canvas->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        go->AddComponent<GuideMaskImage>()->SetColor({0, 0, 0, 0.8f});
        go->AddComponent<EventPermeate>();
        return go->AddComponent<GuideMaskBhv>();
    }
};

// The box covers the screen's centre (100, 50); the click listener counts.
TEST_F(UiFaults, ClicksOnAnInactiveOrDestroyedObjectReachNothing) {
    Engine::GameObject* box = Box("Box", game(), {0, 0}, {40, 40});
    int clicks = 0;
    PanelMgr::instance().AddClick(box, [&] { ++clicks; });
    Click({100, 50});
    ASSERT_EQ(clicks, 1);
    box->SetActive(false);
    Click({100, 50});
    EXPECT_EQ(clicks, 1) << "an inactive object is not hit";
    box->SetActive(true);
    Steps(1);  // pointers hit what the last frame showed
    Click({100, 50});
    EXPECT_EQ(clicks, 2) << "its listener stays for when it is back";

    Engine::Ref<EventListen> listen(box->GetComponent<EventListen>());
    Engine::Object::Destroy(box);
    Steps(1);
    EXPECT_EQ(listen, nullptr);
    Click({100, 50});
    EXPECT_EQ(clicks, 2);
    PanelMgr::instance().AddClick(nullptr, [&] { ++clicks; });  // a lookup that found nothing
}

TEST_F(UiFaults, AClickWhoseActionDestroysItsOwnObjectEndsThere) {
    Engine::GameObject* box = Box("Box", game(), {0, 0}, {40, 40});
    Engine::GameObject* under = Box("Under", game(), {0, 0}, {60, 60});
    under->transform()->SetSiblingIndex(0);
    int clicks = 0, underClicks = 0;
    PanelMgr::instance().AddClick(under, [&] { ++underClicks; });
    PanelMgr::instance().AddClick(box, [&] {
        ++clicks;
        Engine::Object::DestroyImmediate(box);
    });
    Click({100, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(underClicks, 0) << "the click was the box's";
    Click({100, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(underClicks, 1) << "with the box gone the one under it is hit";
}

// The hole goes on closing to the last size asked for; nothing passes the mask any more, and the next
// step starts from the hole as it is.
TEST_F(UiFaults, AGuideWhoseTargetIsDestroyedKeepsRunningAndSwallowsEverything) {
    Engine::GameObject* target = Box("Target", game(), {40, 20}, {30, 20});
    Engine::GameObject* other = Box("Other", game(), {-50, -20}, {30, 20});
    int clicks = 0;
    PanelMgr::instance().AddClick(target, [&] { ++clicks; });
    PanelMgr::instance().AddClick(other, [&] { ++clicks; });
    GuideMaskBhv* mask = MakeMask();
    mask->DoGuide(target);
    Steps(3);
    const float settlesTo = mask->diameter;
    const float before = mask->current;
    ASSERT_GT(before, settlesTo);

    Engine::Object::Destroy(target);
    Steps(1);
    EXPECT_EQ(mask->target, nullptr);
    EXPECT_EQ(mask->GetComponent<EventPermeate>()->target, nullptr);
    Steps(60);
    EXPECT_LT(mask->current, before);
    EXPECT_NEAR(mask->current, settlesTo, 0.5f);
    Click({140, 70});  // where the target was
    Click({50, 30});   // the other box, under the mask
    EXPECT_EQ(clicks, 0);

    mask->DoGuide(other);
    EXPECT_GT(mask->current, settlesTo) << "re-opened for the new step";
    Click({50, 30});
    EXPECT_EQ(clicks, 1);
}

using EffectFaults = ParticleTesting::ParticleTest;
using ParticleTesting::kSparks;

// Effects that were playing go with the root: neither the cached one's finish nor the other's timed
// destruction finds anything to act on later, and nothing of them comes back from the cache.
TEST_F(EffectFaults, ClearCacheWhileEffectsPlay) {
    Engine::Ref<Engine::GameObject> cached(mgr.PlayParticle(kSparks, 2, true));
    Engine::Ref<Engine::GameObject> timed(mgr.PlayParticle(kSparks, 1.5f, false));
    ASSERT_NE(cached, nullptr);
    ASSERT_NE(timed, nullptr);
    Steps(10);
    mgr.ClearCache();
    Steps(1);
    EXPECT_EQ(cached, nullptr);
    EXPECT_EQ(timed, nullptr);
    EXPECT_EQ(Engine::GameObject::Find(ParticleManager::kRootName), nullptr);
    EXPECT_EQ(Cached(kSparks), 0u) << "the destroyed effect was not handed back";
    Steps(90);  // past both durations
    EXPECT_EQ(Cached(kSparks), 0u);

    Engine::GameObject* again = mgr.PlayParticle(kSparks, 2, true);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->transform()->parent(), nullptr);
    EXPECT_EQ(again->transform()->parent()->gameObject()->name(), ParticleManager::kRootName);
    Steps(70);
    EXPECT_EQ(Cached(kSparks), 1u) << "the new effect cycles as usual";
}

}  // namespace
