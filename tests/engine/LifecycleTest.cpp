/*
 * Runs the player frame by frame and compares the engine calls its scripts receive with exact
 * expected sequences. Each Recorder appends "object.Method" to the shared g_calls, and Take hands
 * that log over and empties it, so an expectation covers only what happened since the log was last
 * emptied. Awake, OnEnable and OnDisable are logged as soon as an object is created or switched,
 * whereas Start and the frame calls need a step of the player. Destruction is watched through Ref
 * handles, which compare equal to null once their target is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::GameObject;
using Engine::Object;
using Engine::Ref;

// Kept outside the recorders so that the calls of a destroyed object can still be read afterwards.
std::vector<std::string> g_calls;

// Records every engine call it gets, prefixed with its object's name.
class Recorder : public Engine::Behaviour {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    // The call is noted before the callback runs, because the callback may destroy this very
    // object.
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    // Receives the recorder itself, so a test can act on the object from inside its own update
    // without capturing it.
    std::function<void(Recorder*)> onUpdate;

private:
    void Note(const char* what) { g_calls.push_back(name() + "." + what); }
};

class UpdateOnly : public Engine::Behaviour {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

class Throwing : public Engine::Behaviour {
public:
    void Update() override { throw std::runtime_error("update failed"); }
};

class LifecycleTest : public Testing::PlayerTest {
protected:
    // The log is global and outlives a test, so what an earlier test left behind is dropped here.
    void SetUp() override {
        PlayerTest::SetUp();
        g_calls.clear();
    }
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, CallsArriveInEngineOrderAndDestroyWaitsForTheEndOfTheFrame) {
    GameObject* go = GameObject::Create("a");
    Recorder* r = go->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));

    // One fixed step of 0.02 s falls in a frame of 0.02 s.
    player->Step(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    player->Step(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));

    // The raw pointer r can't be used to ask whether the component still exists after the next
    // step; the Ref can.
    Ref<Recorder> ref(r);
    // Destroy only asks for the removal: LateUpdate still arrives in the same frame, and OnDisable
    // and OnDestroy follow it.
    r->onUpdate = [](Recorder* self) { Object::Destroy(self->gameObject()); };
    player->Step(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_TRUE(ref == nullptr);
    EXPECT_EQ(player->scene().objectCount(), 0u);
    player->Step(0.02f);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, InactiveObjectsWakeWhenActivatedAndDisabledBehavioursWaitForStart) {
    // A fixed step of 100 s is never reached by these 0.01 s frames, which keeps FixedUpdate out
    // of the expected calls.
    Engine::Time::SetFixedDeltaTime(100.0f);
    GameObject* go = GameObject::Create("a");
    // Deactivated before the component is added; otherwise Awake and OnEnable would be logged by
    // AddComponent.
    go->SetActive(false);
    Recorder* r = go->AddComponent<Recorder>();
    player->Step(0.01f);
    EXPECT_TRUE(Take().empty());

    r->SetEnabled(false);
    go->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"a.Awake"}));  // awake even when disabled, but not enabled
    player->Step(0.01f);
    EXPECT_TRUE(Take().empty());

    r->SetEnabled(true);
    EXPECT_EQ(Take(), (Calls{"a.OnEnable"}));
    player->Step(0.01f);
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.Update", "a.LateUpdate"}));

    go->SetActive(false);
    EXPECT_EQ(Take(), (Calls{"a.OnDisable"}));
    // OnEnable comes from this activation, not from the step, but both are read by the single Take
    // below.
    go->SetActive(true);
    player->Step(0.01f);
    EXPECT_EQ(Take(), (Calls{"a.OnEnable", "a.Update", "a.LateUpdate"}));  // Start only once
}

TEST_F(LifecycleTest, ActivityFollowsTheHierarchy) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c");
    child->AddComponent<Recorder>();
    Take();
    // The log was emptied before this line, so the lone OnDisable expected below also shows that
    // moving under an active parent calls nothing.
    child->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(Take(), (Calls{"c.OnDisable"}));

    // Moving out from under the inactive parent brings the child back.
    child->transform()->SetParent(nullptr);
    EXPECT_TRUE(child->activeInHierarchy());
    EXPECT_EQ(Take(), (Calls{"c.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyingAnObjectTakesItsChildrenAndDisablesAllBeforeDestroyingAny) {
    GameObject* parent = GameObject::Create("p");
    parent->AddComponent<Recorder>();
    GameObject* child = GameObject::Create("c");
    child->AddComponent<Recorder>();
    child->transform()->SetParent(parent->transform());
    Ref<GameObject> childRef(child);
    Take();

    Object::DestroyImmediate(parent);
    // Two passes over the tree, parent first in each: no OnDestroy runs while another object of
    // the tree still waits for its OnDisable.
    EXPECT_EQ(Take(), (Calls{"p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_TRUE(childRef == nullptr);
    EXPECT_TRUE(player->scene().roots().empty());
    // Reading through a Ref to a destroyed object throws, where the raw child pointer would be
    // dangling.
    EXPECT_THROW((void)childRef->name(), Engine::MissingReferenceError);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObjectAndTheTransformCannotBeDestroyed) {
    Testing::LogCapture log;
    GameObject* go = GameObject::Create("a");
    Recorder* r = go->AddComponent<Recorder>();
    Take();
    Object::Destroy(r);
    EXPECT_EQ(go->GetComponent<Recorder>(), r);  // still there until the end of the frame
    player->Step(0.01f);
    // A pending Destroy doesn't hold back the frame: Start and both updates still run before the
    // component goes.
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);

    Object::DestroyImmediate(go->transform());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Destroying the transform component is not allowed."));
    EXPECT_NE(go->transform(), nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyCountsScaledTime) {
    GameObject* go = GameObject::Create("a");
    Ref<GameObject> ref(go);
    Object::Destroy(go, 1.0f);
    Engine::Time::SetTimeScale(0.5f);
    Steps(3, 0.5f);  // 0.75 s of scaled time
    EXPECT_FALSE(ref == nullptr);
    // The fourth step brings the scaled time to 4 * 0.5 * 0.5 = 1 s, which is the requested delay.
    player->Step(0.5f);
    EXPECT_TRUE(ref == nullptr);
}

// However a script sets the time scale, frames end: the scale is kept within 0..100, and NaN is
// refused, so the fixed steps always catch up with the clock.
TEST_F(LifecycleTest, ExtremeTimeScalesKeepTheFixedStepsFinite) {
    GameObject::Create("a")->AddComponent<Recorder>();
    // 100 comes last so that the check after the refused NaN can tell that the previous scale was
    // kept.
    for (float scale : {1e30f, std::numeric_limits<float>::infinity(), -5.0f, 100.0f}) {
        Engine::Time::SetTimeScale(scale);
        EXPECT_LE(Engine::Time::timeScale(), 100.0f);
        EXPECT_GE(Engine::Time::timeScale(), 0.0f);
        Steps(3, 0.05f);
    }
    EXPECT_THROW(Engine::Time::SetTimeScale(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_EQ(Engine::Time::timeScale(), 100.0f);
    // 0.05 s at 100 times: caught up to at most a third of a second behind, in 0.02 s steps.
    g_calls.clear();
    player->Step(0.05f);
    // A third of a second holds 16 whole steps of 0.02 s; catching up with the full 5 s would take
    // 250.
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "a.FixedUpdate"), 16);
    Engine::Time::SetTimeScale(1);
}

TEST_F(LifecycleTest, ObjectsDestroyingThemselvesAtOnceInsideTheirUpdateAreSafe) {
    // Several objects are needed so that each removal happens while others still wait for their
    // update.
    for (int i = 0; i < 3; ++i) {
        Recorder* r = GameObject::Create("x" + std::to_string(i))->AddComponent<Recorder>();
        r->onUpdate = [](Recorder* self) { Object::DestroyImmediate(self->gameObject()); };
    }
    player->Step(0.01f);
    // Reaching zero in one step means that no object was skipped when the one before it vanished.
    EXPECT_EQ(player->scene().objectCount(), 0u);
    Take();
    player->Step(0.01f);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, AnExceptionInUpdateIsLoggedAndTheFrameGoesOn) {
    Testing::LogCapture log;
    GameObject::Create("bad")->AddComponent<Throwing>();
    auto* good = GameObject::Create("good")->AddComponent<UpdateOnly>();
    Steps(2);
    EXPECT_EQ(good->updates, 2);
    int exceptions = 0;
    for (const auto& e : log.entries()) {
        if (e.type == Engine::LogType::Exception && e.text.find("update failed") != std::string::npos) {
            ++exceptions;
            EXPECT_FALSE(e.trace.empty());
        }
    }
    // One per frame: a behaviour that throws stays registered and is called again in the next
    // frame.
    EXPECT_EQ(exceptions, 2);
}

TEST_F(LifecycleTest, ComponentsAddedDuringAnUpdateStartInTheNextFrame) {
    Engine::Time::SetFixedDeltaTime(100.0f);
    auto* spawner = GameObject::Create("s")->AddComponent<Recorder>();
    spawner->onUpdate = [](Recorder* self) {
        self->onUpdate = nullptr;
        GameObject::Create("late")->AddComponent<Recorder>();
    };
    player->Step(0.01f);
    // Awake and OnEnable run inside the spawner's update, but the newcomer gets no LateUpdate in
    // this frame, as it hasn't started.
    EXPECT_EQ(Take(), (Calls{"s.Awake", "s.OnEnable", "s.Start", "s.Update", "late.Awake", "late.OnEnable",
                             "s.LateUpdate"}));
    player->Step(0.01f);
    EXPECT_EQ(Take(), (Calls{"late.Start", "s.Update", "late.Update", "s.LateUpdate", "late.LateUpdate"}));
}

TEST(HookDetection, OnlyOverriddenFrameCallsAreRegistered) {
    using B = Engine::Behaviour;
    EXPECT_EQ(B::HooksOf<UpdateOnly>(), B::kUpdate);
    // Recorder also overrides Awake, OnEnable, OnDisable and OnDestroy, yet these add no bits to
    // the mask.
    EXPECT_EQ(B::HooksOf<Recorder>(), B::kStart | B::kUpdate | B::kLateUpdate | B::kFixedUpdate);
    EXPECT_EQ(B::HooksOf<B>(), 0);
}

}  // namespace
