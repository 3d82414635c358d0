/*
 * Drives the button, toggles, slider, dropdown and input field much as a user would. Pointer and
 * keyboard state goes into Input, a frame lets the event system pass it on, and the tests read
 * back values, colours, rectangles and the order of callbacks. Some calls go straight to a control
 * and change its value at once, but pixels are read only after a frame has drawn them. Pointer
 * positions count y up from the bottom of the 200 by 100 frame, pixel rectangles down from the
 * top.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace {

using Engine::Color;
using Engine::Vector2;

class UiControls : public UiTesting::UiTest {
protected:
    // This override replaces the base SetUp, so it has to call it; the event system is added after
    // that.
    void SetUp() override {
        UiTest::SetUp();
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    }
    // The Image gives the pointer an area to hit. It is not handed to the control, yet the button
    // test sees it tinted: the button finds it on its own object.
    template <class T>
    T* Control(const std::string& name, Vector2 at, Vector2 size) {
        Engine::RectTransform* rt = Rect(name, root(), at, size);
        rt->gameObject()->AddComponent<Engine::Image>();
        return rt->gameObject()->AddComponent<T>();
    }
};

TEST_F(UiControls, ButtonTintsItsStatesAndClicksOnlyWhenInteractable) {
    auto* button = Control<Engine::Button>("Ok", {0, 0}, {40, 20});
    auto* image = button->GetComponent<Engine::Image>();
    int clicks = 0;
    button->onClick().Add([&] { ++clicks; });
    button->SetHighlightedColor({0.5f, 0.5f, 0.5f, 1});
    button->SetPressedColor({0.25f, 0.25f, 0.25f, 1});

    MoveTo({100, 50});
    EXPECT_EQ(button->currentSelectionState(), Engine::SelectionState::Highlighted);
    EXPECT_EQ(image->tintColor(), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(image->color(), Color::white()) << "the authored colour stays";
    Engine::Input::PressButton(0);
    player->Step(0.1f);
    EXPECT_EQ(image->tintColor(), (Color{0.25f, 0.25f, 0.25f, 1}));
    // The tint multiplies the image's white: 0.25 * 255 = 63.75, rounded to 64.
    EXPECT_EQ(frame->screen().GetPixel(100, 50).r, 64);
    Engine::Input::ReleaseButton(0);
    player->Step(0.1f);
    EXPECT_EQ(clicks, 1);
    // The pointer still rests on the button, so release leads back to the highlighted tint, not
    // the normal one.
    EXPECT_EQ(image->tintColor(), (Color{0.5f, 0.5f, 0.5f, 1}));

    button->SetInteractable(false);
    EXPECT_EQ(image->tintColor(), button->disabledColor());
    Click({100, 50});
    button->Press();
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    button->Press();
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiControls, TogglesFlipAndAGroupKeepsOneOn) {
    auto* group = root()->gameObject()->AddComponent<Engine::ToggleGroup>();
    std::vector<Engine::Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        auto* t = Control<Engine::Toggle>("T" + std::to_string(i), {-60.0f + 60 * i, 0}, {40, 40});
        auto* check =
            Rect("Check", t->transform(), {0, 0}, {10, 10})->gameObject()->AddComponent<Engine::Image>();
        t->SetGraphic(check);
        // The state is set before the toggle joins the group and before its listener exists, so
        // the journal of changes is empty at the first click.
        t->SetIsOnWithoutNotify(i == 0);
        t->SetGroup(group);
        t->onValueChanged().Add(
            [&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(t);
    }
    EXPECT_FALSE(toggles[1]->graphic()->enabled());

    Click({100, 50});  // the second one
    // The toggle that goes off reports before the one that goes on.
    EXPECT_EQ(changes, (std::vector<std::string>{"0-", "1+"}));
    EXPECT_TRUE(toggles[1]->graphic()->enabled());
    EXPECT_FALSE(toggles[0]->graphic()->enabled());
    Click({100, 50});  // the one that is on stays on
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_EQ(group->ActiveToggles().size(), 1u);

    group->SetAllowSwitchOff(true);
    // The check image is enabled now and lies under the pointer, but the click still reaches the
    // toggle, its parent.
    Click({100, 50});
    EXPECT_FALSE(group->AnyTogglesOn());

    // Alone, a toggle just flips.
    toggles[2]->SetGroup(nullptr);
    toggles[2]->SetIsOn(true);
    // T0 is still in the group and T2 is not, so switching T0 on leaves T2 alone.
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[2]->isOn());
    Click({160, 50});
    EXPECT_FALSE(toggles[2]->isOn());
}

TEST_F(UiControls, SliderClampsRoundsAndFollowsThePointer) {
    auto* slider = Control<Engine::Slider>("Volume", {0, 0}, {100, 20});
    // Fill has zero size, so its rectangle comes from its anchors alone, which the slider moves.
    auto* fill = Rect("Fill", slider->transform(), {0, 0}, {0, 0});
    auto* handle = Rect("Handle", slider->transform(), {0, 0}, {10, 20});
    slider->SetFillRect(fill);
    slider->SetHandleRect(handle);
    slider->SetMinValue(10);
    slider->SetMaxValue(20);
    std::vector<float> heard;
    slider->onValueChanged().Add([&](float v) { heard.push_back(v); });

    // With a range of 10 to 20, -4 is raised to 10 and 99 lowered to 20. NaN compares false with
    // both limits, yet must end at the minimum.
    const struct { float set, value; } cases[] = {{15, 15}, {-4, 10}, {99, 20}, {NAN, 10}};
    for (const auto& c : cases) {
        slider->SetValue(c.set);
        EXPECT_EQ(slider->value(), c.value) << c.set;
    }
    slider->SetValue(15);
    player->Step(0.1f);
    // (15 - 10) / (20 - 10) = 0.5, so the fill takes 50 of the track's 100 pixels, starting at x
    // 50.
    EXPECT_EQ(fill->anchorMax(), (Vector2{0.5f, 1}));
    EXPECT_EQ(handle->anchorMin(), (Vector2{0.5f, 0}));
    EXPECT_EQ(canvas->PixelRectOf(*fill), (Engine::Rect{50, 40, 50, 20}));

    slider->SetWholeNumbers(true);
    heard.clear();
    // Press at 30% of the track, drag to 84% and past the end.
    Engine::Input::SetPointerPosition({80, 50});
    Engine::Input::PressButton(0);
    player->Step(0.1f);
    // The track runs from x 50 to 150. A press at 80 is 0.3, so 13; 134 is 0.84, so 18.4, rounded
    // to 18; 190 is 1.4, held at the maximum of 20.
    EXPECT_EQ(slider->value(), 13);
    MoveTo({134, 50});
    EXPECT_EQ(slider->value(), 18);
    MoveTo({190, 50});
    Engine::Input::ReleaseButton(0);
    player->Step(0.1f);
    EXPECT_EQ(heard, (std::vector<float>{13, 18, 20}));

    slider->SetDirection(Engine::Slider::Direction::RightToLeft);
    // The value is still 20, a full track, so the reversed fill starts at 0. At 15 it covers only
    // the right half.
    EXPECT_EQ(fill->anchorMin(), (Vector2{0, 0}));
    slider->SetValue(15);
    EXPECT_EQ(fill->anchorMin(), (Vector2{0.5f, 0}));
    EXPECT_EQ(fill->anchorMax(), (Vector2{1, 1}));
}

TEST_F(UiControls, DropdownOpensAListAndAClickChooses) {
    auto* dropdown = Control<Engine::Dropdown>("Quality", {0, 30}, {80, 20});
    auto* caption =
        Rect("Caption", dropdown->transform(), {0, 0}, {80, 20})->gameObject()->AddComponent<Engine::Text>();
    caption->SetRaycastTarget(false);
    dropdown->SetCaptionText(caption);
    dropdown->SetOptions({"Low", "Medium", "High"});
    EXPECT_EQ(caption->text(), "Low");
    std::vector<int> heard;
    dropdown->onValueChanged().Add([&](int v) { heard.push_back(v); });

    // The control covers pixel rows 10 to 30 from the top, which the pointer counts as y 70 to 90.
    Click({100, 80});
    ASSERT_TRUE(dropdown->isExpanded());
    ASSERT_EQ(dropdown->list()->transform()->childCount(), 3);
    // The list hangs below the control, one item per option, each as high as the control.
    auto* third = static_cast<Engine::RectTransform*>(dropdown->list()->transform()->GetChild(2));
    // The items start at row 30 and are 20 high, so the third starts at 30 + 2 * 20 = 70. Its
    // middle, row 80, is y 20 for the pointer, where the next click goes.
    EXPECT_EQ(canvas->PixelRectOf(*third), (Engine::Rect{60, 70, 80, 20}));
    Click({100, 20});  // "High"
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(caption->text(), "High");
    EXPECT_EQ(heard, (std::vector<int>{2}));

    // A click beside the list closes it and changes nothing.
    Click({100, 80});
    ASSERT_TRUE(dropdown->isExpanded());
    Click({10, 10});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->value(), 2);
    player->Step(0.1f);
    EXPECT_EQ(Engine::GameObject::Find("Dropdown List"), nullptr);

    // Values outside the indices 0 to 2 go to the nearest one.
    dropdown->SetValue(7);
    EXPECT_EQ(dropdown->value(), 2);
    dropdown->SetValue(-1);
    EXPECT_EQ(dropdown->value(), 0);

    // The world may end with the list open.
    Click({100, 80});
    EXPECT_TRUE(dropdown->isExpanded());
}

// What the keyboard typed in a frame reaches the selected field in the order it was typed.
TEST_F(UiControls, TheKeyboardTypesIntoTheSelectedField) {
    auto* field = Control<Engine::InputField>("Name", {0, 0}, {120, 20});
    auto* shown =
        Rect("Text", field->transform(), {0, 0}, {120, 20})->gameObject()->AddComponent<Engine::Text>();
    shown->SetRaycastTarget(false);
    field->SetTextComponent(shown);
    std::vector<std::string> ended;
    field->onEndEdit().Add([&](const std::string& s) { ended.push_back(s); });

    Engine::Input::AddInputString("lost");  // nothing is selected yet
    player->Step(0.1f);
    Click({100, 50});
    ASSERT_TRUE(field->isFocused());
    // Characters are applied before keys of the same frame: a, B, a backspace that removes B, c,
    // and then Home moves the caret to 0. With Home first the caret would end at 2.
    Engine::Input::AddInputString("aB\bc");
    Engine::Input::PressKey(Engine::KeyCode::Home);
    player->Step(0.1f);
    Engine::Input::ReleaseKey(Engine::KeyCode::Home);
    EXPECT_EQ(field->text(), "ac");
    EXPECT_EQ(field->caretPosition(), 0);
    // The x goes in at the caret, before the a; the newline ends the edit and stays out of the
    // text.
    Engine::Input::AddInputString("x\n");
    player->Step(0.1f);
    EXPECT_EQ(field->text(), "xac");
    EXPECT_EQ(ended, (std::vector<std::string>{"xac"}));
    EXPECT_FALSE(field->isFocused());
}

TEST_F(UiControls, InputFieldEditsAtTheCaretWithinItsLimits) {
    auto* field = Control<Engine::InputField>("Name", {0, 0}, {120, 20});
    auto* shown =
        Rect("Text", field->transform(), {0, 0}, {120, 20})->gameObject()->AddComponent<Engine::Text>();
    shown->SetRaycastTarget(false);
    auto* hint =
        Rect("Hint", field->transform(), {0, 0}, {120, 20})->gameObject()->AddComponent<Engine::Text>();
    hint->SetRaycastTarget(false);
    field->SetTextComponent(shown);
    field->SetPlaceholder(hint);
    field->SetCharacterLimit(6);
    std::vector<std::string> changed, ended;
    field->onValueChanged().Add([&](const std::string& s) { changed.push_back(s); });
    field->onEndEdit().Add([&](const std::string& s) { ended.push_back(s); });

    field->GetComponent<Engine::Image>()->SetColor({0, 0, 0, 1});
    field->ProcessText("ignored");  // not focused yet
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(hint->enabled());
    EXPECT_EQ(shown->caret(), -1);
    Click({100, 50});
    ASSERT_TRUE(field->isFocused());
    // The caret stands at the text box's left edge (x 40) while the field is empty.
    EXPECT_EQ(frame->screen().GetPixel(40, 45), (Engine::Color32{255, 255, 255, 255}));
    EXPECT_EQ(frame->screen().GetPixel(42, 45), (Engine::Color32{0, 0, 0, 255}));
    // Here the newline is dropped and the edit goes on, unlike one typed through Input.
    field->ProcessText("ab\ncd");
    EXPECT_EQ(field->text(), "abcd");
    EXPECT_FALSE(hint->enabled());
    // The caret goes from 4 to 2, and the two characters inserted there bring it back to 4. The
    // text now has six characters but ten bytes in UTF-8.
    field->ProcessKey(Engine::InputField::Key::Left);
    field->ProcessKey(Engine::InputField::Key::Left);
    field->ProcessText("名字");
    EXPECT_EQ(field->text(), "ab名字cd");
    EXPECT_EQ(field->caretPosition(), 4);
    EXPECT_EQ(shown->caret(), 4);
    player->Step(0.1f);
    EXPECT_EQ(frame->screen().GetPixel(40, 45), (Engine::Color32{0, 0, 0, 255})) << "the caret moved on";
    field->ProcessText("x");  // the limit is six characters, not bytes
    EXPECT_EQ(field->text(), "ab名字cd");
    field->ProcessKey(Engine::InputField::Key::Backspace);
    field->ProcessKey(Engine::InputField::Key::Delete);
    EXPECT_EQ(field->text(), "ab名d");
    EXPECT_EQ(shown->text(), "ab名d");
    field->ProcessKey(Engine::InputField::Key::Home);
    field->ProcessKey(Engine::InputField::Key::Backspace);  // nothing before the caret
    EXPECT_EQ(field->text(), "ab名d");

    // Digits only, letters refused, one turned into another.
    field->SetValidator([](const std::string&, int, char32_t c) -> char32_t {
        if (c == 'o') return '0';
        return c >= '0' && c <= '9' ? c : 0;
    });
    // The 1 goes in, a is refused, and 2 fills the sixth place, so the o finds no room. Letters
    // already in the text stay, since only new characters are validated.
    field->ProcessText("1a2o");  // the limit takes the last one
    EXPECT_EQ(field->text(), "12ab名d");
    EXPECT_EQ(changed.back(), "12ab名d");
    field->ProcessKey(Engine::InputField::Key::End);
    field->ProcessKey(Engine::InputField::Key::Backspace);
    field->ProcessText("o");
    EXPECT_EQ(field->text(), "12ab名0");

    field->ProcessKey(Engine::InputField::Key::Escape);  // back to the text editing began with
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(ended, (std::vector<std::string>{""}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(shown->caret(), -1);

    Click({100, 50});
    field->ProcessText("7");
    Click({10, 10});  // a click elsewhere ends the edit
    EXPECT_EQ(ended, (std::vector<std::string>{"", "7"}));
    // SetText keeps to the limit of six but does not apply the validator, so the letters remain.
    field->SetText("far too long a name");
    EXPECT_EQ(field->text(), "far to");
}

}  // namespace
