/*
 * Drives the PanelMgr singleton in a small drawn scene and checks what a caller can observe: hook
 * order, panel state, input callbacks, tween values, materials, logs and label text. Panels are
 * shown and hidden by an integer id. The hook classes append to string lists that are compared
 * entry by entry, so an extra, lost or reordered call fails. The fixture has run Init before a
 * test body starts, and tests that need frames advance them with Steps or Click.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PanelTestSupport.h"
#include "engine/core/Handheld.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextMeshLabel.h"
#include "ui/EventListen.h"
#include "ui/PanelHooks.h"

using ::testing::ElementsAre;

namespace {

class PanelMgrTest : public PanelTesting::PanelTest {
protected:
    PanelMgr& mgr = PanelMgr::instance();
};

// A native panel noting its hooks and whether its object was active at each.
class NotingPanel : public BasePanel {
public:
    // Static because ShowPanel creates the panel itself and can't be handed a list. It outlives a
    // test, so it has to be cleared before use.
    static inline std::vector<std::string> notes;
    void Note(const char* hook) {
        notes.push_back(std::string(hook) + (gameObject()->activeSelf() ? "+" : "-"));
    }
    void OnShow(Engine::Transform* parent) override {
        // The hook receives the panel's own transform, not the layer that was passed to ShowPanel.
        EXPECT_EQ(parent, transform());
        Note("OnShow");
    }
    void RegistEvent() override { Note("RegistEvent"); }
    void OnHide() override { Note("OnHide"); }
    void UnRegistEvent() override { Note("UnRegistEvent"); }
};

// Hooks given to a plain panel, noting each call under their name; `onShow` runs inside OnShow.
class RecordingHooks : public PanelHooks {
public:
    // The list is kept by reference, so it must outlive the last call on these hooks.
    RecordingHooks(std::string name, std::vector<std::string>& calls)
        : m_name(std::move(name)), m_calls(calls) {}
    void OnShow(Engine::Transform* parent) override {
        Note("OnShow(" + std::string(parent ? "parent" : "null") + ")");
        if (onShow) onShow();
        // Reads m_name and m_calls after onShow has run, so the hooks must stay alive here even if
        // onShow replaced them on the panel.
        Note("OnShow done");
    }
    void RegistEvent() override { Note("RegistEvent"); }
    void OnHide() override { Note("OnHide"); }
    void UnRegistEvent() override { Note("UnRegistEvent"); }
    void Update() override { Note("Update"); }
    std::function<void()> onShow;

private:
    void Note(const std::string& what) { m_calls.push_back(m_name + "." + what); }
    std::string m_name;
    std::vector<std::string>& m_calls;
};

TEST_F(PanelMgrTest, ANativePanelsOverriddenHooksRunWhileItsObjectIsActive) {
    NotingPanel::notes.clear();
    NotingPanel* native = mgr.ShowPanel<NotingPanel>(8, GlobalObjs::s_topPanel.get());
    mgr.HidePanel(8);
    // A hide that deactivated the object first would log OnHide- and UnRegistEvent- and fail here.
    EXPECT_THAT(NotingPanel::notes, ElementsAre("OnShow+", "RegistEvent+", "OnHide+", "UnRegistEvent+"));
    EXPECT_EQ(native->gameObject()->name(), "NotingPanel");
    EXPECT_EQ(native->transform()->parent(), GlobalObjs::s_topPanel.get());
}

TEST_F(PanelMgrTest, AGivenPanelIsNamedAndBoundOnceAndItsHooksFollowItsVisibleTime) {
    std::vector<std::string> calls;
    int named = 0, bound = 0;
    // Each call passes fresh callbacks, so the two counters tell whether the manager really ran
    // them or reused its panel.
    auto show = [&](const std::string& name, Engine::Transform* layer) {
        return mgr.ShowPanel(
            4,
            [&, name] {
                ++named;
                return name;
            },
            [&, name](BasePanel& panel) {
                ++bound;
                panel.SetHooks(std::make_unique<RecordingHooks>(name, calls));
            },
            layer);
    };
    BasePanel* panel = show("Bag", GlobalObjs::s_windowPanel.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gameObject()->name(), "Bag");
    EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_windowPanel.get());
    EXPECT_EQ(mgr.GetPanelById(4), panel);
    // These two frames give the two Update entries below. The two after the hide give none,
    // because a hidden panel isn't updated.
    Steps(2);
    mgr.HidePanel(4);
    Steps(2);
    // Id 4 already has a panel, so the new name, binder and layer go unused: the same pointer
    // comes back and the background layer stays childless.
    EXPECT_EQ(show("Ignored", GlobalObjs::s_bgPanel.get()), panel);
    // Showing a panel that is already visible calls no hook, otherwise the list would end with a
    // third OnShow.
    EXPECT_EQ(show("Ignored", GlobalObjs::s_bgPanel.get()), panel);
    EXPECT_EQ(named, 1);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(GlobalObjs::s_bgPanel->childCount(), 0);
    // Ten entries: three from the first show, two updates, two from the hide and three from the
    // second show.
    EXPECT_THAT(calls, ElementsAre("Bag.OnShow(parent)", "Bag.OnShow done", "Bag.RegistEvent", "Bag.Update",
                                   "Bag.Update", "Bag.OnHide", "Bag.UnRegistEvent", "Bag.OnShow(parent)",
                                   "Bag.OnShow done", "Bag.RegistEvent"));

    BasePanel* plain = mgr.ShowPanel(5, nullptr, nullptr, GlobalObjs::s_topPanel.get());
    EXPECT_EQ(plain->gameObject()->name(), "BasePanel");
    EXPECT_EQ(plain->hooks(), nullptr);
    mgr.HidePanel(5);
    EXPECT_EQ(plain->m_state, 0);
}

TEST_F(PanelMgrTest, WhatAHookThrowsReachesTheCallerAfterTheStateChanged) {
    struct Throwing : PanelHooks {
        // RegistEvent comes after OnShow, when the panel is already stored under its id and its
        // object is active, which the checks after the catch rely on.
        void RegistEvent() override { throw std::runtime_error("no events today"); }
        void OnHide() override { throw std::runtime_error("stuck"); }
    };
    auto bind = [](BasePanel& panel) { panel.SetHooks(std::make_unique<Throwing>()); };
    try {
        mgr.ShowPanel(
            2, [] { return std::string("Bad"); }, bind, GlobalObjs::s_topPanel.get());
        ADD_FAILURE() << "the hook's exception was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no events today");
    }
    BasePanel* panel = mgr.GetPanelById(2);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_state, 1);
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    // OnHide throws before the object is deactivated, and the exception leaves HidePanel with that
    // step undone.
    EXPECT_THROW(mgr.HidePanel(2), std::runtime_error);
    EXPECT_TRUE(panel->gameObject()->activeSelf()) << "the hide stopped at the hook";
}

TEST_F(PanelMgrTest, HooksReplacedFromInsideAHookFinishThatCallAndTheNewOnesTakeTheRest) {
    std::vector<std::string> calls;
    BasePanel* panel = mgr.ShowPanel(
        3, nullptr,
        [&](BasePanel& p) {
            auto first = std::make_unique<RecordingHooks>("First", calls);
            // Replaces the very object whose OnShow is running. It must survive until that call
            // returns, because it still logs OnShow done from its own members.
            first->onShow = [&p, &calls] { p.SetHooks(std::make_unique<RecordingHooks>("Second", calls)); };
            p.SetHooks(std::move(first));
        },
        GlobalObjs::s_topPanel.get());
    mgr.HidePanel(3);
    // The switch counts from the next hook on, so Second never gets an OnShow of its own.
    EXPECT_THAT(calls, ElementsAre("First.OnShow(parent)", "First.OnShow done", "Second.RegistEvent",
                                   "Second.OnHide", "Second.UnRegistEvent"));
    panel->SetHooks(nullptr);
    panel->Show();
    EXPECT_EQ(calls.size(), 5u) << "no hooks: the defaults do nothing";
}

TEST_F(PanelMgrTest, AddClickRoutesClicksThroughTheEventSystemToTheLastActionGiven) {
    // Centred on the 200×100 screen, the box spans x 80 to 120 and y 40 to 60, so a click at (100,
    // 50) hits it.
    Engine::GameObject* target = Box("Target", GlobalObjs::s_gamePanel.get(), {0, 0}, {40, 20});
    std::vector<std::string> clicks;
    mgr.AddClick(target, [&] { clicks.push_back("first"); });
    mgr.AddClick(target, [&] { clicks.push_back("second"); });
    // The second AddClick reuses the component and replaces its action, so one click can't run
    // both.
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
    mgr.AddSliderMove(slider, [&](float v) { heard.push_back("moved " + std::to_string(v)); });
    // SetValue notifies before it returns, so no frame step is needed. std::to_string prints six
    // decimals, hence 0.250000.
    slider->SetValue(0.25f);
    EXPECT_THAT(heard, ElementsAre("moved 0.250000"));
}

TEST_F(PanelMgrTest, TweenRisesLinearlyFromZeroToOneAndCompletesOnce) {
    std::vector<float> a, b;
    int completed = 0;
    mgr.Tween(
        0.5f, [&](float v) { a.push_back(v); }, [&] { ++completed; });
    mgr.Tween(
        1.0f, [&](float v) { b.push_back(v); }, nullptr);
    // Ten steps of 0.1 s make one second. The 0.5 s tween goes 0.2, 0.4, 0.6, 0.8, 1.0 and ends on
    // the fifth step, while the 1 s tween needs all ten.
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
    // Root fills the whole screen and Child spans x 140 to 160, so the pixel read at (20, 50)
    // shows the root alone.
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
    Engine::Color32 grey = frame->screen().GetPixel(20, 50);
    // Equal channels mean that no hue is left. The check above 0 rules out black, whose channels
    // are equal too.
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GT(grey.r, 0);

    const auto material = mgr.grayMat;
    mgr.SetGray(root, false);
    EXPECT_EQ(image(root)->material(), nullptr);
    EXPECT_EQ(image(child)->material(), nullptr);
    Steps(1);
    Engine::Color32 red = frame->screen().GetPixel(20, 50);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);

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
    Engine::Handheld::SetVibrator([&] { ++shaken; });
    mgr.PlayVibrate();
    // The lambda refers to the local shaken, and the vibrator is set through a static call, so it
    // has to go before the test ends.
    Engine::Handheld::SetVibrator(nullptr);
    EXPECT_EQ(shaken, 1);
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(PanelMgrTest, SetTMPTextSetsTheLabelOfTheObjectOnly) {
    Engine::GameObject* go = Box("Title", GlobalObjs::s_gamePanel.get(), {0, 0}, {100, 20});
    auto* label = Engine::GameObject::CreateWithRect("Label")->AddComponent<Engine::TextMeshLabel>();
    // The label sits on a child of go, so the later call on go shows that children aren't
    // searched.
    label->transform()->SetParent(go->transform(), false);
    mgr.setTMPText(label->gameObject(), "<color=#FF0000>你好</color>");
    EXPECT_EQ(label->text(), "<color=#FF0000>你好</color>");
    mgr.setTMPText(go, "nothing here");  // no label on this object: nothing happens
    mgr.setTMPText(nullptr, "nor here");
    EXPECT_EQ(label->text(), "<color=#FF0000>你好</color>");
}

TEST_F(PanelMgrTest, InitFindsTheLayersOfTheScene) {
    EXPECT_NE(GlobalObjs::s_canvas, nullptr);
    for (const auto* layer : {&GlobalObjs::s_bgPanel, &GlobalObjs::s_gamePanel, &GlobalObjs::s_windowPanel,
                              &GlobalObjs::s_topPanel})
        EXPECT_NE(*layer, nullptr);
}

}  // namespace
