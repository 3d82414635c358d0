/*
 * Drives each UGUITool setter against a bound layout, first with names that give no control and
 * then with real ones. A setter looks the name up through the PrefabBinder, attaches the callback
 * or text and returns the control; on failure it returns null and reports through GameLogger. The
 * second test pins down how repeated calls behave: buttons and input fields add callbacks, while
 * toggles, drop-downs and sliders replace them. The log capture lives as long as the fixture, so
 * errors pile up and are compared by position.
 */
#include "ui/UGUITool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BinderTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "runtime/GameLogger.h"

using ::testing::ElementsAre;

namespace {

class UGUIToolTest : public PanelTesting::BinderTest {
protected:
    void SetUp() override {
        BinderTest::SetUp();
        root = Make(PanelTesting::kBoundLayout);
        binder = root->GetComponent<PrefabBinder>();
    }
    // Keeps only entries of type Error, in the order they were logged, and copies their text. The
    // log is scanned anew on each call, so a count taken earlier stays usable as an index into a
    // later result.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == Engine::LogType::Error) out.push_back(e.text);
        }
        return out;
    }

    Engine::GameObject* root = nullptr;
    PrefabBinder* binder = nullptr;
    Testing::LogCapture log;
};

TEST_F(UGUIToolTest, AMissingControlIsOneGameLogErrorAndNull) {
    struct Case {
        const char* what;
        // Each case wraps one setter and reduces its typed result to a yes or no, so controls of
        // different types fit in one table.
        std::function<bool(const std::string&)> call;  // true when the answer was null
        const char* message;
    };
    const Case cases[] = {
        {"text", [&](const std::string& n) { return UGUITool::SetText(binder, n, "x") == nullptr; },
         "SetText Error, obj is null: "},
        {"button", [&](const std::string& n) { return UGUITool::SetButton(binder, n, nullptr) == nullptr; },
         "SetButton Error, obj is null: "},
        {"input field",
         [&](const std::string& n) { return UGUITool::SetInputField(binder, n, nullptr) == nullptr; },
         "SetInputField Error, obj is null: "},
        {"drop-down",
         [&](const std::string& n) { return UGUITool::SetDropDown(binder, n, nullptr) == nullptr; },
         "SetDropDown Error, obj is null: "},
        {"toggle", [&](const std::string& n) { return UGUITool::SetToggle(binder, n, nullptr) == nullptr; },
         "SetToggle Error, obj is null: "},
        {"slider", [&](const std::string& n) { return UGUITool::SetSlider(binder, n, nullptr) == nullptr; },
         "SetSlider Error, obj is null: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases have already logged errors, so the checks count from here.
        const std::size_t before = Errors().size();
        EXPECT_TRUE(c.call("absent"));
        ASSERT_EQ(Errors().size(), before + 1);
        EXPECT_EQ(Errors().back(), std::string(c.message) + "absent");
        // This name is bound, but to something of the wrong type, so the binder logs a line of its
        // own before the tool's. With the one error for the absent name, that makes before + 3.
        EXPECT_TRUE(c.call("dialog")) << "bound to a scene object, not a control";
        ASSERT_EQ(Errors().size(), before + 3);
        EXPECT_EQ(Errors()[before + 1], "PrefabBinder GetObj name = dialog");
        EXPECT_EQ(Errors()[before + 2], std::string(c.message) + "dialog");
    }

    // They are the game logger's errors: its switch silences them, not the binder's own line.
    GameLogger::s_errorLogEnable = false;
    const std::size_t before = Errors().size();
    // A label is bound but is no button: the binder still logs its line, while the tool's own
    // error is silenced.
    EXPECT_EQ(UGUITool::SetButton(binder, "label", nullptr), nullptr);
    // With no binder at all there is no lookup to complain about, so this call adds no line while
    // the switch is off.
    EXPECT_EQ(UGUITool::SetText(nullptr, "label", "x"), nullptr);
    // The switch is static, so it is turned on again for the tests that follow.
    GameLogger::s_errorLogEnable = true;
    const std::vector<std::string> all = Errors();
    EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                ElementsAre("PrefabBinder GetObj name = label"));
}

TEST_F(UGUIToolTest, ButtonsAndInputFieldsCollectCallbacksTheOthersKeepTheLast) {
    std::vector<std::string> heard;
    auto* button = UGUITool::SetButton(binder, "ok",
                                       [&](Engine::GameObject* go) { heard.push_back("a " + go->name()); });
    ASSERT_EQ(button, Child<Engine::Button>(root, "Ok"));
    UGUITool::SetButton(binder, "ok", [&](Engine::GameObject* go) { heard.push_back("b " + go->name()); });
    // A null callback adds nothing and does not clear the two before it, so the press is still
    // heard exactly twice.
    UGUITool::SetButton(binder, "ok", nullptr);
    button->Press();
    EXPECT_THAT(heard, ElementsAre("a Ok", "b Ok"));

    heard.clear();
    auto* field =
        UGUITool::SetInputField(binder, "name", [&](const std::string& s) { heard.push_back("a " + s); });
    ASSERT_EQ(field, Child<Engine::InputField>(root, "Name"));
    UGUITool::SetInputField(binder, "name", [&](const std::string& s) { heard.push_back("b " + s); });
    // The text is entered and then the field is left. Each callback is heard once with the
    // finished text, in the order they were added.
    field->ActivateInputField();
    field->ProcessText("hollin");
    field->DeactivateInputField();
    EXPECT_THAT(heard, ElementsAre("a hollin", "b hollin"));

    heard.clear();
    auto* toggle = Child<Engine::Toggle>(root, "Music");
    // A listener put on the toggle directly, not through the tool. The first SetToggle must remove
    // it as well, so it is never heard.
    toggle->onValueChanged().Add([&](bool) { heard.push_back("authored"); });
    EXPECT_EQ(UGUITool::SetToggle(binder, "music",
                                  [&](bool on) { heard.push_back(on ? "first on" : "first off"); }),
              toggle);
    EXPECT_EQ(UGUITool::SetToggle(binder, "music",
                                  [&](bool on) { heard.push_back(on ? "second on" : "second off"); }),
              toggle);
    toggle->SetIsOn(true);
    // One change gives one entry: neither the authored listener nor the first callback is left.
    EXPECT_THAT(heard, ElementsAre("second on"));

    heard.clear();
    auto* dropdown = Child<Engine::Dropdown>(root, "Choice");
    // Three options make index 2 a valid choice for SetValue below.
    dropdown->SetOptions({"a", "b", "c"});
    UGUITool::SetDropDown(binder, "choice", [&](int i) { heard.push_back("first " + std::to_string(i)); });
    EXPECT_EQ(UGUITool::SetDropDown(binder, "choice",
                                    [&](int i) { heard.push_back("second " + std::to_string(i)); }),
              dropdown);
    dropdown->SetValue(2);
    EXPECT_THAT(heard, ElementsAre("second 2"));

    heard.clear();
    auto* slider = Child<Engine::Slider>(root, "Volume");
    UGUITool::SetSlider(binder, "volume", [&](float v) { heard.push_back("first " + std::to_string(v)); });
    EXPECT_EQ(UGUITool::SetSlider(binder, "volume",
                                  [&](float v) { heard.push_back("second " + std::to_string(v)); }),
              slider);
    slider->SetValue(0.5f);
    // std::to_string writes a float with six decimals, and 0.5 has an exact binary form, so the
    // text is predictable.
    EXPECT_THAT(heard, ElementsAre("second 0.500000"));

    EXPECT_EQ(UGUITool::SetText(binder, "label", "文字"), Child<Engine::Text>(root, "Label"));
    EXPECT_EQ(Child<Engine::Text>(root, "Label")->text(), "文字");
    // None of the successful calls logged an error, including the one that passed a null callback.
    EXPECT_THAT(Errors(), ElementsAre());
}

}  // namespace
