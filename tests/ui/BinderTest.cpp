/*
 * Checks the two binder components, which map authored names to objects below a layout, and two
 * small helpers for animation events and components. The binder tests build their layout from JSON
 * with Make, fetch the expected objects with Child and compare pointers, so a lookup has to return
 * the very same control. Logged errors are gathered by a LogCapture and filtered by Errors; where
 * the capture is opened decides what a test counts, so moving it past a call changes the expected
 * list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BinderTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "runtime/GameLogger.h"
#include "ui/AnimationEventTrigger.h"
#include "ui/GameObjectExtensions.h"

using ::testing::ElementsAre;

namespace {

class Binders : public PanelTesting::BinderTest {
protected:
    // Keeps the error texts in the order they were logged and drops entries of other types, so
    // ordinary log lines do not disturb the exact lists compared below.
    static std::vector<std::string> Errors(const Testing::LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == Engine::LogType::Error) out.push_back(e.text);
        }
        return out;
    }
};

TEST_F(Binders, PrefabBinderLooksNamesUpInItsDictionaryAndDropsTheList) {
    Engine::GameObject* root = Make(PanelTesting::kBoundLayout);
    auto* binder = root->GetComponent<PrefabBinder>();
    EXPECT_FALSE(binder->items.has_value()) << "the list is dropped once the dictionary is built";

    Testing::LogCapture log;
    struct Case {
        const char* name;
        Engine::Object* expected;
    };
    // In kBoundLayout the name "root" leads to the layout object itself, while "empty" is bound to
    // null and so reads the same as "missing", which is not listed at all.
    const Case cases[] = {
        {"ok", Child<Engine::Button>(root, "Ok")},
        {"label", Child<Engine::Text>(root, "Label")},
        {"dialog", Child(root, "Dialog")},
        {"root", root},
        {"empty", nullptr},
        {"", nullptr},
        {"missing", nullptr},
        {"Ok", nullptr},  // names are exact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(binder->GetObj(c.name), c.expected);
    }
    EXPECT_EQ(binder->GetObj<Engine::Button>("ok"), Child<Engine::Button>(root, "Ok"));
    EXPECT_EQ(binder->GetObj<Engine::GameObject>("dialog"), Child(root, "Dialog"));
    EXPECT_EQ(binder->GetObj<Engine::Selectable>("music"), Child<Engine::Toggle>(root, "Music"))
        << "a base class of the bound control is its type too";
    EXPECT_EQ(binder->GetObj<Engine::Button>(""), nullptr);
    EXPECT_EQ(binder->GetObj<Engine::Button>("missing"), nullptr);
    EXPECT_THAT(Errors(log), ElementsAre()) << "absent names are no error";

    // These names are bound, but to another type: "label" holds a Text and "dialog" a plain
    // object. That mismatch is what PrefabBinder logs, one error per lookup, whereas the absent
    // names above returned null silently.
    EXPECT_EQ(binder->GetObj<Engine::Button>("label"), nullptr);
    EXPECT_EQ(binder->GetObj<Engine::Text>("dialog"), nullptr);
    EXPECT_THAT(Errors(log),
                ElementsAre("PrefabBinder GetObj name = label", "PrefabBinder GetObj name = dialog"));
}

TEST_F(Binders, PrefabBinderStopsAtANameBoundTwice) {
    Testing::LogCapture log;
    // The capture is opened before Make because PrefabBinder builds its dictionary while the
    // layout is made, so the duplicate is reported then and not at the first lookup. Reading the
    // items in order binds a and b, meets the second a, and never gets to c.
    Engine::GameObject* root = Make(R"({ "name": "L", "components": [ { "type": "PrefabBinder", "items": [
        { "name": "a", "obj": "A" }, { "name": "b", "obj": "A" }, { "name": "a", "obj": "B" }, { "name": "c", "obj": "B" } ] } ],
      "children": [ { "name": "A" }, { "name": "B" } ] })");
    auto* binder = root->GetComponent<PrefabBinder>();
    EXPECT_EQ(binder->GetObj("a"), Child(root, "A")) << "the first stays";
    EXPECT_EQ(binder->GetObj("b"), Child(root, "A"));
    EXPECT_EQ(binder->GetObj("c"), nullptr) << "nothing after the second \"a\" is bound";
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_NE(Errors(log)[0].find("\"a\""), std::string::npos);
}

TEST_F(Binders, PrefabObjBinderKeepsItsListAndTheLaterOfTwoNamesWins) {
    Testing::LogCapture log;
    Engine::GameObject* root = Make(PanelTesting::kBoundLayout);
    auto* binder = root->GetComponent<PrefabObjBinder>();
    // Six counts both entries called "twice": the list is kept as authored, and the names are
    // merged when the dictionary is built from it.
    EXPECT_EQ(binder->items.size(), 6u);
    EXPECT_TRUE(binder->m_itemsDic.empty()) << "built on the first lookup";
    // "twice" is listed first with the button Ok and then with the text Label; the second entry
    // overwrites the first. PrefabBinder does the opposite and keeps the first.
    EXPECT_EQ(binder->GetObj("twice"), Child<Engine::Text>(root, "Label"));
    EXPECT_EQ(binder->GetObj("dialog"), Child(root, "Dialog"));
    EXPECT_EQ(binder->GetObj("missing"), nullptr);
    EXPECT_EQ(binder->GetObj<Engine::Button>("label"), nullptr);
    EXPECT_EQ(binder->GetObj<Engine::Toggle>("music"), Child<Engine::Toggle>(root, "Music"));
    EXPECT_THAT(Errors(log), ElementsAre()) << "its typed lookup says nothing";

    // Emptied, the dictionary is built again from the list.
    binder->m_itemsDic.clear();
    binder->items.push_back({"late", Child(root, "Ok")});
    EXPECT_EQ(binder->GetObj("late"), Child(root, "Ok"));
}

// Both binders' setters behave alike; their errors go to the engine's log, not through the game
// logger's switches.
TEST_F(Binders, SettersOfBothBindersWireTheControlsOrSayWhatIsMissing) {
    Engine::GameObject* root = Make(PanelTesting::kBoundLayout);
    auto* binder = root->GetComponent<PrefabBinder>();
    auto* objBinder = root->GetComponent<PrefabObjBinder>();
    auto* button = Child<Engine::Button>(root, "Ok");
    auto* toggle = Child<Engine::Toggle>(root, "Music");
    auto* label = Child<Engine::Text>(root, "Label");

    std::vector<std::string> heard;
    EXPECT_EQ(binder->SetBtnClick("ok", [&] { heard.push_back("binder click"); }), button);
    EXPECT_EQ(objBinder->SetBtnClick("ok", [&] { heard.push_back("obj binder click"); }), button);
    // A null action still returns the control. The press that follows has to get by without
    // calling an empty function, and it is heard by the two earlier listeners alone.
    EXPECT_EQ(binder->SetBtnClick("ok", nullptr), button);
    button->Press();
    EXPECT_THAT(heard, ElementsAre("binder click", "obj binder click")) << "earlier listeners stay";

    heard.clear();
    EXPECT_EQ(binder->SetToggle(
                  "music", [&](bool on) { heard.push_back(std::string("first ") + (on ? "on" : "off")); }),
              toggle);
    EXPECT_EQ(
        objBinder->SetToggle("music", [&](bool on) { heard.push_back(on ? "second on" : "second off"); }),
        toggle);
    // Music is authored with isOn false, so this is a real change of value; both listeners hear
    // it, in the order they were added.
    toggle->SetIsOn(true);
    EXPECT_THAT(heard, ElementsAre("first on", "second on"));

    EXPECT_EQ(binder->SetText("label", "你好"), label);
    EXPECT_EQ(label->text(), "你好");
    EXPECT_EQ(objBinder->SetText("label", "again"), label);
    EXPECT_EQ(label->text(), "again");

    // The switch is static and would stay off for later tests in the same process, so it is set
    // back below. The checks in between are EXPECTs, which do not leave the function when they
    // fail, so the reset is reached.
    GameLogger::s_errorLogEnable = false;
    Testing::LogCapture log;
    EXPECT_EQ(binder->SetBtnClick("nope", [] {}), nullptr);
    // "label" is bound to a Text, and for a click setter the wrong type counts as missing. The
    // wrong-type names go to PrefabObjBinder, whose typed lookup is silent, so the six calls give
    // exactly six lines.
    EXPECT_EQ(objBinder->SetBtnClick("label", [] {}), nullptr);
    EXPECT_EQ(binder->SetText("nope", "x"), nullptr);
    EXPECT_EQ(objBinder->SetText("ok", "x"), nullptr);
    EXPECT_EQ(binder->SetToggle("nope", nullptr), nullptr);
    EXPECT_EQ(objBinder->SetToggle("nope", nullptr), nullptr);
    GameLogger::s_errorLogEnable = true;
    EXPECT_THAT(
        Errors(log),
        ElementsAre("SetClick Error, null == obj, name:nope", "SetClick Error, null == obj, name:label",
                    "SetText Error, null == obj, name:nope", "SetText Error, null == obj, name:ok",
                    "SetToggle Error, null == obj, name:nope", "SetToggle Error, null == obj, name:nope"));
}

TEST_F(Binders, AnimationEventsReachTheirActionAndGetOrAddComponentAddsOnce) {
    Engine::GameObject* go = Engine::GameObject::Create("Animated");
    auto* trigger = GetOrAddComponent<AnimationEventTrigger>(go);
    EXPECT_EQ(GetOrAddComponent<AnimationEventTrigger>(go), trigger);
    EXPECT_EQ(go->GetComponents<AnimationEventTrigger>().size(), 1u);
    // A null object is accepted and gives null back.
    EXPECT_EQ(GetOrAddComponent<AnimationEventTrigger>(nullptr), nullptr);

    // With no action set the message is dropped, not kept for later: the list below holds "hit"
    // alone.
    trigger->AniMsgStr("before anyone listens");
    std::vector<std::string> heard;
    trigger->aniEvent = [&](const std::string& msg) { heard.push_back(msg); };
    trigger->AniMsgStr("hit");
    EXPECT_THAT(heard, ElementsAre("hit"));
}

}  // namespace
