/*
 * Checks tweens that live on game objects as components, whether written in a template or added in
 * code. Fields are parsed into the component, which builds its tween from them and ties it to its
 * own active state and lifetime. The tests step the player and read the transform the tween writes
 * to, or parse faulty templates and look for the place named in the error.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenPosition.h"
#include "engine/tween/TweenRotation.h"
#include "engine/tween/TweenScale.h"
#include "engine/tween/Tweens.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::GameObject;
using Engine::Template;
using Engine::Tweens;
using Engine::Vector3;

class TweenComponentTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Services::ResetForTests();
        // The registry is emptied and the tween components registered afresh, since
        // Template::Parse below needs their type names; registering before the reset would lose
        // them.
        Engine::ComponentRegistry::ResetForTests();
        Tweens::RegisterComponents();
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        PlayerTest::TearDown();
    }
};

// Badge's own position differs from the tween's "from", so the test can tell which one is used.
// Rotation waits 0.5 s and then turns for 0.5 s, Glow swings between scale 1 and 2 without end,
// and Idle must not play until told to.
constexpr const char* kBadge = R"({
  "name": "Badge", "transform": { "position": [5, 5, 0] },
  "components": [
    { "type": "TweenPosition", "from": [0, 0, 0], "to": [10, 0, 0], "duration": 1, "ease": "Linear" },
    { "type": "TweenRotation", "to": 90, "relative": true, "delay": 0.5, "duration": 0.5, "ease": "Linear" } ],
  "children": [
    { "name": "Glow", "components": [
        { "type": "TweenScale", "to": [2, 2, 1], "duration": 0.5, "ease": "Linear", "loops": -1,
          "loopType": "Yoyo", "ignoreTimeScale": true } ] },
    { "name": "Idle", "components": [
        { "type": "TweenPosition", "to": [0, 9, 0], "autoPlay": false, "ease": "InQuad" } ] } ] })";

TEST_F(TweenComponentTest, TemplateAuthoredTweensPlayFromTheirFields) {
    auto t = Template::Parse(kBadge, "Badge.prefab");
    GameObject* badge = t->Instantiate();
    ASSERT_NE(badge, nullptr);
    Engine::Transform* glow = badge->transform()->Find("Glow");
    auto* idle = badge->transform()->Find("Idle")->gameObject()->GetComponent<Engine::TweenPosition>();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->ease(), Engine::Ease::InQuad);
    // With autoPlay off no tween is built until Play is called.
    EXPECT_EQ(idle->tween(), nullptr);

    Steps(2, 0.25f);
    EXPECT_EQ(badge->transform()->localPosition(), (Vector3{5, 0, 0}));  // started from "from"
    EXPECT_FLOAT_EQ(badge->transform()->localRotation(), 0);             // still in its delay
    EXPECT_EQ(glow->localScale(), (Vector3{2, 2, 1}));
    // At 1 s the position and the delayed rotation have both just finished, while Glow has gone up
    // for 0.5 s and back down for 0.5 s. That leaves Glow's as the one tween playing.
    Steps(2, 0.25f);
    EXPECT_EQ(badge->transform()->localPosition(), (Vector3{10, 0, 0}));
    EXPECT_FLOAT_EQ(badge->transform()->localRotation(), 90);
    EXPECT_EQ(glow->localScale(), (Vector3{1, 1, 1}));  // yoyo, for ever
    EXPECT_EQ(Tweens::PlayingCount(), 1);

    idle->Play();
    Steps(2, 0.25f);
    // InQuad squares the progress: half of the default 1 s gives 0.5 * 0.5 = 0.25 of the way to 9.
    EXPECT_EQ(idle->transform()->localPosition(), (Vector3{0, 9 * 0.25f, 0}));
}

TEST_F(TweenComponentTest, TheTweenFollowsItsBehaviour) {
    GameObject* go = GameObject::Create("Mover");
    auto* mover = go->AddComponent<Engine::TweenPosition>();
    // The target and ease are set before the first frame because the tween is built from them in
    // Start.
    mover->SetTo({4, 0, 0});
    mover->SetEase(Engine::Ease::Linear);
    player->Step(0.25f);  // Start builds it and it plays this frame
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 1);

    // Deactivating the object pauses its tween but keeps it, so the half second spent inactive is
    // not made up later: one more frame after reactivation gives 2, not 4.
    go->SetActive(false);
    Steps(2, 0.25f);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 1);
    EXPECT_FALSE(mover->tween()->IsPlaying());
    go->SetActive(true);
    player->Step(0.25f);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 2);

    Engine::Ref<Engine::Tween> tween = mover->tween();
    // Only the component is destroyed. Its tween goes with it, while the object stays and x keeps
    // its last value.
    Engine::Object::DestroyImmediate(mover);
    EXPECT_EQ(tween, nullptr);
    player->Step(0.25f);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 2);
}

// Each fragment must appear somewhere in the error text. A path such as /components/0/ease gives
// the component's index and the field. "Custom" is refused as a name just like a made-up one.
TEST_F(TweenComponentTest, BadFieldValuesNameTheirPlace) {
    const struct {
        const char* json;
        const char* fragment;
    } cases[] = {
        {R"({"components": [{"type": "TweenScale", "ease": "Wobbly"}]})",
         "/components/0/ease: unknown ease \"Wobbly\""},
        {R"({"components": [{"type": "TweenScale", "ease": "Custom"}]})", "unknown ease \"Custom\""},
        {R"({"components": [{"type": "TweenScale", "loopType": 2}]})",
         "/components/0/loopType: expected the name of a loop type, got an integer"},
        {R"({"components": [{"type": "TweenRotation", "to": [1, 2]}]})", "/components/0/to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            Template::Parse(c.json, "Case.prefab");
            // Reached only if Parse accepted the bad template; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Engine::TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

}  // namespace
