/*
 * Checks which objects lie under the pointer and which handlers hear of it, in what order.
 * Components on the test boxes write the events they receive into one journal owned by the
 * fixture. A test feeds pointer or touch state into Input, lets frames run and mostly compares the
 * journal as a whole, so a missing, extra or misplaced event fails. Raycasts are asked for
 * directly, once a Step has laid out the boxes. Positions count y upwards, and the frame's centre
 * is (100, 50).
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"

namespace {

using Engine::GameObject;
using Engine::PointerEventData;
using Engine::Vector2;

// Writes every event it hears into a shared journal as "<object>:<event>".
class Recorder : public Engine::Behaviour,
                 public Engine::IPointerEnterHandler,
                 public Engine::IPointerExitHandler,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler,
                 public Engine::IBeginDragHandler,
                 public Engine::IDragHandler,
                 public Engine::IEndDragHandler {
public:
    // Borrowed from the fixture. It must be set before the first event arrives, because Note
    // writes straight through it.
    std::vector<std::string>* journal = nullptr;
    bool throwOnClick = false;
    void Note(const char* what) { journal->push_back(name() + ":" + what); }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override {
        // Written before the throw, so a click that throws is still in the journal.
        Note("click");
        if (throwOnClick) throw std::runtime_error("click handler failed");
    }
    void OnBeginDrag(PointerEventData&) override { Note("begin-drag"); }
    void OnDrag(PointerEventData& e) override {
        journal->push_back(name() + ":drag " + std::to_string(int(e.position.x)));
    }
    void OnEndDrag(PointerEventData&) override { Note("end-drag"); }
};

// Has no down handler, which lets the tests show what becomes of a click when another object takes
// the press and when none does.
class ClickOnly : public Engine::Behaviour, public Engine::IPointerClickHandler {
public:
    std::vector<std::string>* journal = nullptr;
    void OnPointerClick(PointerEventData&) override { journal->push_back(name() + ":click"); }
};

class UiEvents : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    }
    Engine::Image* Box(const std::string& name, Engine::Transform* parent, Vector2 at, Vector2 size) {
        return Rect(name, parent, at, size)->gameObject()->AddComponent<Engine::Image>();
    }
    std::vector<std::string> journal;
};

// Keeps the order of the hits, as the tests compare that too.
std::vector<std::string> Names(const std::vector<Engine::Graphic*>& hits) {
    std::vector<std::string> out;
    for (auto* g : hits)
        out.push_back(g->name());
    return out;
}

TEST_F(UiEvents, RaycastFindsTopmostFirstAndSkipsWhatCannotBeHit) {
    Box("Back", root(), {0, 0}, {100, 60});
    Engine::Image* middle = Box("Middle", root(), {0, 0}, {60, 40});
    Box("Front", middle->transform(), {0, 0}, {20, 20});
    Box("NoRaycast", root(), {0, 0}, {20, 20})->SetRaycastTarget(false);
    Box("Disabled", root(), {0, 0}, {20, 20})->SetEnabled(false);
    Box("Inactive", root(), {0, 0}, {20, 20})->gameObject()->SetActive(false);
    Box("Elsewhere", root(), {80, 0}, {20, 20});
    GameObject* other = GameObject::CreateWithRect("Other");
    other->AddComponent<Engine::Canvas>()->SetSortingOrder(1);
    Box("OnTopCanvas", other->transform(), {0, 0}, {4, 4});
    player->Step(0.1f);

    // The canvas with sorting order 1 comes before the root one; within a canvas a child comes
    // before its parent and a later sibling before an earlier one. NoRaycast, Disabled and
    // Inactive cover the same point and are left out.
    EXPECT_EQ(Names(Engine::EventSystem::RaycastAll({100, 50})),
              (std::vector<std::string>{"OnTopCanvas", "Front", "Middle", "Back"}));
    EXPECT_EQ(Names(Engine::EventSystem::RaycastAll({125, 50})),
              (std::vector<std::string>{"Middle", "Back"}));
    // The rectangle holds its lower-left edge and not its upper-right one.
    EXPECT_EQ(Names(Engine::EventSystem::RaycastAll({50, 20})), (std::vector<std::string>{"Back"}));
    // Back spans (50, 20) to (150, 80): its first corner is a hit, this opposite one is not.
    EXPECT_TRUE(Engine::EventSystem::RaycastAll({150, 80}).empty());
    EXPECT_EQ(Names(Engine::EventSystem::RaycastAll({185, 50})), (std::vector<std::string>{"Elsewhere"}));

    // Rotated elements are hit by their own rectangle, not by the box around it.
    Engine::Image* bar = Box("Bar", root(), {-70, 0}, {40, 4});
    bar->transform()->SetLocalRotation(90);
    player->Step(0.1f);
    // Turned by 90 degrees, the bar covers x 28 to 32 and y 30 to 70. Unrotated it would cover x
    // 10 to 50 and y 48 to 52, missing this point and taking in (45, 50).
    EXPECT_EQ(Names(Engine::EventSystem::RaycastAll({30, 65})), (std::vector<std::string>{"Bar"}));
    EXPECT_TRUE(Engine::EventSystem::RaycastAll({45, 50}).empty());
}

TEST_F(UiEvents, EventsGoToTheNearestHandlerUpTheParents) {
    Engine::Image* panel = Box("Panel", root(), {0, 0}, {100, 60});
    auto* panelRec = panel->gameObject()->AddComponent<Recorder>();
    panelRec->journal = &journal;
    Engine::Image* icon = Box("Icon", panel->transform(), {0, 0}, {20, 20});
    Box("Label", icon->transform(), {0, 0}, {10, 10});  // no handler: events go up to Icon
    auto* iconClick = icon->gameObject()->AddComponent<ClickOnly>();
    iconClick->journal = &journal;

    MoveTo({100, 50});
    // The pointer is over Label, but neither Label nor Icon handles enter, so Panel is the one
    // that hears it.
    EXPECT_EQ(journal, (std::vector<std::string>{"Panel:enter"}));
    journal.clear();
    Click({100, 50});
    // Down and up have their handler on Panel; the click belongs to the nearer Icon, which did not
    // take the press, so it gets no click.
    EXPECT_EQ(journal, (std::vector<std::string>{"Panel:down", "Panel:up"}));
    journal.clear();

    // Without a down handler on the way, the click handler takes the press and the click.
    Engine::Object::DestroyImmediate(panelRec);
    // The recorder is gone at once, without a Step, and panelRec must not be used from here on.
    Click({100, 50});
    EXPECT_EQ(journal, (std::vector<std::string>{"Icon:click"}));
    journal.clear();

    // Releasing somewhere else is no click.
    Engine::Input::SetPointerPosition({100, 50});
    Engine::Input::PressButton(0);
    // A frame runs between press and release, so the press is taken on Icon before the pointer
    // leaves it.
    player->Step(0.1f);
    Engine::Input::SetPointerPosition({10, 10});
    Engine::Input::ReleaseButton(0);
    player->Step(0.1f);
    EXPECT_TRUE(journal.empty());
}

TEST_F(UiEvents, EnterAndExitFollowThePointerAcrossNestedObjects) {
    Engine::Image* outer = Box("Outer", root(), {0, 0}, {100, 60});
    outer->gameObject()->AddComponent<Recorder>()->journal = &journal;
    Engine::Image* inner = Box("Inner", outer->transform(), {30, 0}, {20, 20});
    inner->gameObject()->AddComponent<Recorder>()->journal = &journal;

    MoveTo({100, 50});
    MoveTo({130, 50});  // into the child: the parent is still entered
    MoveTo({190, 90});  // out of both
    // Inner is a child of Outer, so entering it gives Outer no exit. When the pointer leaves both
    // in one move, the child hears first.
    EXPECT_EQ(journal, (std::vector<std::string>{"Outer:enter", "Inner:enter", "Inner:exit", "Outer:exit"}));

    journal.clear();
    MoveTo({130, 50});
    inner->gameObject()->SetActive(false);
    // The pointer is still within Outer, which therefore gets neither an exit nor a second enter.
    player->Step(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"Outer:enter", "Inner:enter"}))
        << "an object that went away hears no exit";
}

TEST_F(UiEvents, DraggingBeginsPastTheThresholdAndEndsOnRelease) {
    Engine::Image* knob = Box("Knob", root(), {0, 0}, {40, 40});
    knob->gameObject()->AddComponent<Recorder>()->journal = &journal;
    Engine::Input::SetPointerPosition({100, 50});
    Engine::Input::PressButton(0);
    player->Step(0.1f);
    // Moving 3 pixels from the press starts nothing, moving 10 does. The frame that passes the
    // threshold brings both begin-drag and the first drag, at x 110.
    MoveTo({103, 50});  // under the threshold
    MoveTo({110, 50});
    MoveTo({150, 50});  // off the knob: the drag goes on
    Engine::Input::ReleaseButton(0);
    player->Step(0.1f);
    // The knob ends at x 120, so at 150 it hears an exit and still gets the drag. Released there,
    // it hears up and end-drag but no click.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"Knob:enter", "Knob:down", "Knob:begin-drag", "Knob:drag 110",
                                        "Knob:exit", "Knob:drag 150", "Knob:up", "Knob:end-drag"}));
}

TEST_F(UiEvents, TouchesArePointersOfTheirOwn) {
    Engine::Image* left = Box("Left", root(), {-50, 0}, {40, 40});
    left->gameObject()->AddComponent<Recorder>()->journal = &journal;
    Engine::Image* right = Box("Right", root(), {50, 0}, {40, 40});
    right->gameObject()->AddComponent<Recorder>()->journal = &journal;
    using Engine::Touch;
    using Engine::TouchPhase;
    Engine::Input::SetTouches(
        {Touch{1, {50, 50}, TouchPhase::Began}, Touch{2, {150, 50}, TouchPhase::Began}});
    player->Step(0.1f);
    Engine::Input::SetTouches(
        {Touch{1, {50, 50}, TouchPhase::Ended}, Touch{2, {150, 50}, TouchPhase::Canceled}});
    player->Step(0.1f);
    // Both touches end with up and exit, but only the one that ended, not the canceled one,
    // clicks. The events of one touch are complete before those of the next begin.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"Left:enter", "Left:down", "Right:enter", "Right:down", "Left:up",
                                        "Left:click", "Left:exit", "Right:up", "Right:exit"}));
}

TEST_F(UiEvents, AThrowingHandlerIsLoggedAndTheOthersStillHear) {
    Engine::Image* box = Box("Box", root(), {0, 0}, {40, 40});
    auto* first = box->gameObject()->AddComponent<Recorder>();
    first->journal = &journal;
    first->throwOnClick = true;
    auto* second = box->gameObject()->AddComponent<ClickOnly>();
    second->journal = &journal;
    // Created before the clicks so that it is there when the exception is logged.
    Testing::LogCapture log;
    Click({100, 50});
    Click({100, 50});
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "click handler failed"));
    // Two clicks for two handlers make four entries: the exception costs neither the other handler
    // its click nor the throwing one its second.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Box:click"), 4);
}

}  // namespace
