/*
 * Drives the panel manager with Lua and native panels, showing and hiding them by id and comparing
 * the hooks they run as ordered lists. Lua panels write to the Lua globals `calls` and `updates`,
 * which Calls and LuaText read back; the native panel writes to a static vector. Further tests
 * cover the manager's helpers for clicks, sliders, tweens, grey images, vibration and label text.
 * The manager is a singleton and the tests reuse small ids such as 1 and 2, which works only if no
 * panel of an earlier test is still registered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "engine/core/Handheld.h"
#include "engine/lua/LuaException.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextMeshLabel.h"
#include "ui/EventListen.h"

using ::testing::ElementsAre;

namespace {

class PanelMgrTest : public PanelTesting::PanelTest {
protected:
    // A Lua panel whose hooks note themselves in the global `calls`, with what they were given.
    Engine::Lua::LuaTable RecordingPanel(const std::string& name) {
        // The name is spliced between two raw strings and lands inside Lua quotes, so it must not
        // contain a quote or a backslash. `calls` is created once and then shared, so the hooks of
        // several panels end up in one list in the order they ran.
        return Table(R"lua(
            calls = calls or {}
            local p = { panelName = ")lua" +
                     name + R"lua(" }
            function p:OnShow(t) calls[#calls + 1] = self.panelName .. ".OnShow(" .. tostring(t ~= nil) .. ")" end
            function p:RegistEvent() calls[#calls + 1] = self.panelName .. ".RegistEvent" end
            function p:OnHide() calls[#calls + 1] = self.panelName .. ".OnHide" end
            function p:UnRegistEvent() calls[#calls + 1] = self.panelName .. ".UnRegistEvent" end
            function p:Update() updates = (updates or 0) + 1 end
            return p)lua");
    }
    // Reads the list back entry by entry. Lua hands the length over as a double and counts from 1,
    // hence the cast and the loop bounds; if no recording panel was ever made, the length is 0 and
    // the result is empty.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        auto n = lua->DoString("return #(calls or {})");
        for (int i = 1; i <= static_cast<int>(std::get<double>(n.at(0))); ++i)
            out.push_back(LuaText("calls[" + std::to_string(i) + "]"));
        return out;
    }
    PanelMgr& mgr = PanelMgr::instance();
};

// A native panel noting its hooks and whether its object was active at each.
class NotingPanel : public BasePanel {
public:
    // Static because ShowPanel creates the component itself, which leaves a test no chance to hand
    // in a recorder. The notes outlive a test, so they have to be cleared before use.
    static inline std::vector<std::string> notes;
    void Note(const char* hook) {
        notes.push_back(std::string(hook) + (gameObject()->activeSelf() ? "+" : "-"));
    }
    // The transform given to the hook is the panel's own, not the layer it was put under.
    void OnShow(Engine::Transform* parent) override {
        EXPECT_EQ(parent, transform());
        Note("OnShow");
    }
    void RegistEvent() override { Note("RegistEvent"); }
    void OnHide() override { Note("OnHide"); }
    void UnRegistEvent() override { Note("UnRegistEvent"); }
};

TEST_F(PanelMgrTest, ShowHideShowRunsTheHooksInOrderAndTheEventsBracketTheVisibleTime) {
    BasePanel* panel = mgr.ShowPanel(7, RecordingPanel("Bag"), GlobalObjs::s_windowPanel.get());
    mgr.HidePanel(7);
    EXPECT_EQ(panel->m_state, 0);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    // The id is already known, so the hidden panel is shown again and the new table is ignored:
    // the hooks below still report "Bag".
    EXPECT_EQ(mgr.ShowPanel(7, RecordingPanel("Ignored"), GlobalObjs::s_windowPanel.get()), panel);
    EXPECT_EQ(panel->m_state, 1);
    EXPECT_THAT(Calls(), ElementsAre("Bag.OnShow(true)", "Bag.RegistEvent", "Bag.OnHide", "Bag.UnRegistEvent",
                                     "Bag.OnShow(true)", "Bag.RegistEvent"));

    NotingPanel::notes.clear();
    NotingPanel* native = mgr.ShowPanel<NotingPanel>(8, GlobalObjs::s_topPanel.get());
    mgr.HidePanel(8);
    // The plus signs fix the order around the hooks: the object is activated before OnShow and is
    // still active in UnRegistEvent, so hooks may rely on an active object from first to last.
    EXPECT_THAT(NotingPanel::notes, ElementsAre("OnShow+", "RegistEvent+", "OnHide+", "UnRegistEvent+"));
    EXPECT_EQ(native->gameObject()->name(), "NotingPanel");
    EXPECT_EQ(native->transform()->parent(), GlobalObjs::s_topPanel.get());
}

TEST_F(PanelMgrTest, APanelIsAFullSizeChildOfItsLayerNamedByItsTableAndShownOnce) {
    BasePanel* first = mgr.ShowPanel(3, RecordingPanel("Shop"), GlobalObjs::s_gamePanel.get());
    // Another table and another layer for an id that is already shown change nothing; the panel
    // stays under the game layer with its first name.
    BasePanel* again = mgr.ShowPanel(3, RecordingPanel("Other"), GlobalObjs::s_bgPanel.get());
    EXPECT_EQ(first, again);
    EXPECT_THAT(Calls(), ElementsAre("Shop.OnShow(true)", "Shop.RegistEvent")) << "already shown: no hooks";
    EXPECT_EQ(GlobalObjs::s_gamePanel->childCount(), 1);
    EXPECT_EQ(GlobalObjs::s_bgPanel->childCount(), 0);
    EXPECT_EQ(first->gameObject()->name(), "Shop");
    EXPECT_EQ(mgr.GetPanelById(3), first);
    EXPECT_EQ(mgr.GetPanelById(4), nullptr);

    auto* rect = dynamic_cast<Engine::RectTransform*>(first->transform());
    ASSERT_NE(rect, nullptr);
    // Anchors in opposite corners with zero offsets make the rectangle follow its parent's,
    // whatever size that has.
    EXPECT_EQ(rect->anchorMin(), (Engine::Vector2{0, 0}));
    EXPECT_EQ(rect->anchorMax(), (Engine::Vector2{1, 1}));
    EXPECT_EQ(rect->offsetMin(), (Engine::Vector2{0, 0}));
    EXPECT_EQ(rect->offsetMax(), (Engine::Vector2{0, 0}));
    Steps(1);  // the canvas takes the screen's size in its layout pass
    EXPECT_EQ(rect->rect().width, kWidth);
    EXPECT_EQ(rect->rect().height, kHeight);
}

TEST_F(PanelMgrTest, AClassStyleTableLendsItsHooksAndNameThroughItsMetatable) {
    // The table returned is empty: both panelName and OnShow are found through __index. A raw
    // lookup that bypasses the metatable would find neither. The hook gets the empty table as
    // self, and self.panelName resolves the same way.
    BasePanel* panel = mgr.ShowPanel(1, Table(R"(
        local Base = { panelName = "Inherited" }
        Base.__index = Base
        function Base:OnShow() shown = self.panelName end
        return setmetatable({}, Base))"),
                                     GlobalObjs::s_topPanel.get());
    EXPECT_EQ(panel->gameObject()->name(), "Inherited");
    EXPECT_EQ(LuaText("shown"), "Inherited");
}

TEST_F(PanelMgrTest, UpdateRunsEveryFrameOnlyWhileThePanelIsShown) {
    mgr.ShowPanel(1, RecordingPanel("P"), GlobalObjs::s_topPanel.get());
    Steps(3);
    // One call per frame from the first frame after showing: three steps, three updates. After
    // hiding, three more steps leave the count at 3.
    EXPECT_EQ(LuaText("updates"), "3");
    mgr.HidePanel(1);
    Steps(3);
    EXPECT_EQ(LuaText("updates"), "3");
}

TEST_F(PanelMgrTest, MissingHooksAreSkippedAndAHookErrorReachesTheCallerAfterTheStateChanged) {
    BasePanel* bare = mgr.ShowPanel(1, Table("return { panelName = 'Bare' }"), GlobalObjs::s_topPanel.get());
    mgr.HidePanel(1);
    Steps(1);
    EXPECT_EQ(bare->m_state, 0);

    BasePanel* failing = nullptr;
    // Caught by hand so that the message can be checked as well as the type. The exception also
    // costs the caller the return value, which is why the panel is fetched by its id afterwards.
    try {
        mgr.ShowPanel(2, Table("return { panelName = 'Bad', OnShow = function() error('boom') end }"),
                      GlobalObjs::s_topPanel.get());
        ADD_FAILURE() << "the Lua error was swallowed";
    } catch (const Engine::Lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);
    }
    failing = mgr.GetPanelById(2);
    // The panel was registered and marked as shown before OnShow ran, so after a failing hook it
    // can still be found and hidden by its id.
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->m_state, 1);
}

TEST_F(PanelMgrTest, HidingUnknownOrHiddenPanelsDoesNothing) {
    // Nothing has been shown yet, so this covers an unknown id and an empty manager.
    mgr.HidePanel(42);
    mgr.HideAllPanels();
    // Id 2 is shown before id 1, so hiding by id gives A before B, unlike the order of showing.
    mgr.ShowPanel(2, RecordingPanel("B"), GlobalObjs::s_topPanel.get());
    mgr.ShowPanel(1, RecordingPanel("A"), GlobalObjs::s_topPanel.get());
    mgr.HideAllPanels();
    mgr.HideAllPanels();
    EXPECT_THAT(Calls(), ElementsAre("B.OnShow(true)", "B.RegistEvent", "A.OnShow(true)", "A.RegistEvent",
                                     "A.OnHide", "A.UnRegistEvent", "B.OnHide", "B.UnRegistEvent"))
        << "in the order of the ids, and once";
}

TEST_F(PanelMgrTest, APanelDestroyedElsewhereIsGoneAndItsIdGetsAFreshPanel) {
    BasePanel* old = mgr.ShowPanel(5, RecordingPanel("Old"), GlobalObjs::s_topPanel.get());
    // Destroys the object without telling the manager. The id must then read as free: the lookup
    // gives null and hiding runs no hooks, so the final list holds neither Old.OnHide nor
    // Old.UnRegistEvent.
    Engine::Object::DestroyImmediate(old->gameObject());
    EXPECT_EQ(mgr.GetPanelById(5), nullptr);
    mgr.HidePanel(5);
    BasePanel* fresh = mgr.ShowPanel(5, RecordingPanel("New"), GlobalObjs::s_topPanel.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->gameObject()->name(), "New");
    EXPECT_EQ(mgr.GetPanelById(5), fresh);
    EXPECT_EQ(GlobalObjs::s_topPanel->childCount(), 1);
    EXPECT_THAT(Calls(),
                ElementsAre("Old.OnShow(true)", "Old.RegistEvent", "New.OnShow(true)", "New.RegistEvent"));
}

TEST_F(PanelMgrTest, AddClickRoutesClicksThroughTheEventSystemToTheLastActionGiven) {
    Engine::GameObject* target = Box("Target", GlobalObjs::s_gamePanel.get(), {0, 0}, {40, 20});
    std::vector<std::string> clicks;
    mgr.AddClick(target, [&] { clicks.push_back("first"); });
    // The second call reuses the EventListen already on the object and replaces its action, so one
    // click yields one entry.
    mgr.AddClick(target, [&] { clicks.push_back("second"); });
    EXPECT_EQ(target->GetComponents<EventListen>().size(), 1u);
    Click({100, 50});
    Click({10, 10});  // beside it
    EXPECT_THAT(clicks, ElementsAre("second"));

    mgr.AddClick(target, nullptr);
    Click({100, 50});
    EXPECT_THAT(clicks, ElementsAre("second")) << "an unset action is no click";
}

TEST_F(PanelMgrTest, AddSliderMoveLeavesOnlyItsOwnListener) {
    Engine::GameObject* go = Box("Slider", GlobalObjs::s_gamePanel.get(), {0, 0}, {100, 20});
    auto* slider = go->AddComponent<Engine::Slider>();
    std::vector<std::string> heard;
    slider->onValueChanged().Add([&](float) { heard.push_back("authored"); });
    mgr.AddSliderMove(slider, [&](float v) { heard.push_back("first " + std::to_string(v)); });
    // Each call clears the slider's listeners before adding its own, including ones the manager
    // did not add. Of the three registered here just the last hears the change, and std::to_string
    // prints 0.25 with six decimals.
    mgr.AddSliderMove(slider, [&](float v) { heard.push_back("moved " + std::to_string(v)); });
    slider->SetValue(0.25f);
    EXPECT_THAT(heard, ElementsAre("moved 0.250000"));
}

TEST_F(PanelMgrTest, TweenRisesLinearlyFromZeroToOneAndCompletesOnce) {
    std::vector<float> a, b;
    int completed = 0;
    // Ten steps of 0.1 s outlast the half-second tween by about five frames, so a completion count
    // of 1 also shows that a finished tween is not run again. The second tween has no completion
    // action, which is allowed.
    mgr.Tween(
        0.5f, [&](float v) { a.push_back(v); }, [&] { ++completed; });
    mgr.Tween(
        1.0f, [&](float v) { b.push_back(v); }, nullptr);
    Steps(10, 0.1f);
    ASSERT_GE(a.size(), 5u);
    EXPECT_GE(a.front(), 0.0f);
    for (std::size_t i = 1; i < a.size(); ++i)
        EXPECT_GE(a[i], a[i - 1]);
    EXPECT_FLOAT_EQ(a.back(), 1.0f);
    EXPECT_EQ(completed, 1);
    // Linear: a fifth of the way after a tenth of a second.
    EXPECT_NEAR(a[0], 0.2f, 1e-4);
    EXPECT_NEAR(b[0], 0.1f, 1e-4) << "each tween has its own value";
    EXPECT_FLOAT_EQ(b.back(), 1.0f);
}

TEST_F(PanelMgrTest, SetGrayGreysTheActiveImagesAndGivesThemTheirDefaultBack) {
    Engine::GameObject* root = Box("Root", GlobalObjs::s_gamePanel.get(), {0, 0}, {200, 100}, {1, 0, 0, 1});
    Engine::GameObject* child = Box("Child", root->transform(), {50, 0}, {20, 20}, {0, 0, 1, 1});
    Engine::GameObject* hidden = Box("Hidden", root->transform(), {-50, 0}, {20, 20});
    hidden->SetActive(false);
    auto image = [](Engine::GameObject* go) { return go->GetComponent<Engine::Image>(); };

    mgr.SetGray(root, true);
    ASSERT_NE(mgr.grayMat, nullptr);
    EXPECT_EQ(mgr.grayMat->shader(), Engine::Shader::Find("UI/Gray"));
    EXPECT_EQ(image(root)->material(), mgr.grayMat);
    EXPECT_EQ(image(child)->material(), mgr.grayMat);
    EXPECT_EQ(image(hidden)->material(), nullptr) << "inactive objects are left alone";
    Steps(1);
    // This pixel lies on the red root and clear of the child, which is centred 50 units to the
    // right. Equal channels mean the red was really drawn grey, not just given another material.
    Engine::Color32 grey = frame->screen().GetPixel(20, 50);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GT(grey.r, 0);

    const auto material = mgr.grayMat;
    // Ungreying sets the material to null, the image's default, and the red comes back unchanged.
    mgr.SetGray(root, false);
    EXPECT_EQ(image(root)->material(), nullptr);
    EXPECT_EQ(image(child)->material(), nullptr);
    Steps(1);
    Engine::Color32 red = frame->screen().GetPixel(20, 50);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);

    // Greying works from the given object downwards: the parent keeps its default material.
    mgr.SetGray(child, true);
    EXPECT_EQ(mgr.grayMat, material) << "one grey material for all";
    EXPECT_EQ(image(root)->material(), nullptr);
}

TEST_F(PanelMgrTest, VibrationIsOneLineHeadlessAndTheMotorsOwnElsewhere) {
    Testing::LogCapture log;
    mgr.PlayVibrate();
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].type, Engine::LogType::Log);
    EXPECT_NE(log.entries()[0].text.find("Vibrate"), std::string::npos);

    int shaken = 0;
    // The vibrator is static and this one captures a local by reference, so it has to be unset
    // before the test returns.
    Engine::Handheld::SetVibrator([&] { ++shaken; });
    mgr.PlayVibrate();
    Engine::Handheld::SetVibrator(nullptr);
    EXPECT_EQ(shaken, 1);
    // Still the single line from the first call: with a vibrator set, nothing is logged.
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(PanelMgrTest, SetTMPTextSetsTheLabelOfTheObjectOnly) {
    Engine::GameObject* go = Box("Title", GlobalObjs::s_gamePanel.get(), {0, 0}, {100, 20});
    auto* label = Engine::GameObject::CreateWithRect("Label")->AddComponent<Engine::TextMeshLabel>();
    label->transform()->SetParent(go->transform(), false);
    mgr.setTMPText(label->gameObject(), "<color=#FF0000>你好</color>");
    // The markup is stored as given; text() returns the tags too.
    EXPECT_EQ(label->text(), "<color=#FF0000>你好</color>");
    // The label is a child of this object, and children are not searched.
    mgr.setTMPText(go, "nothing here");  // no label on this object: nothing happens
    mgr.setTMPText(nullptr, "nor here");
    EXPECT_EQ(label->text(), "<color=#FF0000>你好</color>");
}

TEST_F(PanelMgrTest, InitFindsTheLayersOfTheScene) {
    EXPECT_NE(GlobalObjs::s_canvas, nullptr);
    // Iterates over the addresses of the static references, so the ones checked are the originals
    // and not copies. The test makes no Find call itself; the set-up has to have filled them.
    for (const auto* layer : {&GlobalObjs::s_bgPanel, &GlobalObjs::s_gamePanel, &GlobalObjs::s_windowPanel,
                              &GlobalObjs::s_topPanel})
        EXPECT_NE(*layer, nullptr);
}

}  // namespace
