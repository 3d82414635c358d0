/*
 * Draws a slider, a toggle, a button and an open dropdown on one scaled canvas and compares the
 * whole frame with a stored picture. It first opens the dropdown with a click, then presses over
 * the button to prove that the open list keeps the pointer away from it. Rectangles are given in
 * canvas units while pointer positions are screen pixels with y up, so the two must be converted
 * by the scale of 0.5.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace {

using Engine::Vector2;

// Controls laid out at twice the screen's size (the scaler halves them), with the dropdown open
// over the rest.
class UiScreenPicture : public UiTesting::UiTest {};

TEST_F(UiScreenPicture, ControlsAtHalfScaleLookAsExpected) {
    Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    camera->SetBackgroundColor({0.12f, 0.12f, 0.14f, 1});
    auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
    scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
    // The screen is 200x100, so a 400x200 reference halves everything: the 160x16 slider is drawn
    // 80x8 pixels.
    scaler->SetReferenceResolution({400, 200});

    auto* slider = Rect("Slider", root(), {-90, 60}, {160, 16})->gameObject()->AddComponent<Engine::Slider>();
    slider->GetComponent<Engine::Transform>()->gameObject()->AddComponent<Engine::Image>()->SetColor(
        {0.3f, 0.3f, 0.35f, 1});
    // The fill has no size of its own; the slider spreads it through its anchors according to the
    // value.
    auto* fill = Rect("Fill", slider->transform(), {0, 0}, {0, 0});
    fill->gameObject()->AddComponent<Engine::Image>()->SetColor({0.3f, 0.7f, 1, 1});
    auto* handle = Rect("Handle", slider->transform(), {0, 0}, {12, 8});
    handle->gameObject()->AddComponent<Engine::Image>();
    slider->SetFillRect(fill);
    slider->SetHandleRect(handle);
    slider->SetValue(0.25f);

    auto* toggle = Rect("Toggle", root(), {-150, 0}, {32, 32})->gameObject()->AddComponent<Engine::Toggle>();
    toggle->gameObject()->AddComponent<Engine::Image>()->SetColor({0.9f, 0.9f, 0.9f, 1});
    auto* check =
        Rect("Check", toggle->transform(), {0, 0}, {18, 18})->gameObject()->AddComponent<Engine::Image>();
    check->SetColor({0.2f, 0.7f, 0.3f, 1});
    toggle->SetGraphic(check);

    auto* button =
        Rect("Button", root(), {-60, -60}, {120, 40})->gameObject()->AddComponent<Engine::Button>();
    button->gameObject()->AddComponent<Engine::Image>()->SetColor({1, 0.8f, 0.3f, 1});
    // The button tints its target graphic, so a press that got through would also darken it in the
    // picture.
    button->SetTargetGraphic(button->GetComponent<Engine::Image>());
    button->SetPressedColor({0.5f, 0.5f, 0.5f, 1});
    auto* label =
        Rect("Label", button->transform(), {0, 0}, {120, 40})->gameObject()->AddComponent<Engine::Text>();
    // The label covers the whole button, so it is kept out of raycasts to leave the pointer to the
    // button.
    label->SetRaycastTarget(false);
    label->SetFontSize(24);
    label->SetColor({0, 0, 0, 1});
    label->SetAlignment(Engine::TextAnchor::MiddleCenter);
    // Chinese and Latin characters in one line put both into the compared picture.
    label->SetText("确定 OK");

    auto* dropdown =
        Rect("Dropdown", root(), {100, 60}, {140, 30})->gameObject()->AddComponent<Engine::Dropdown>();
    dropdown->gameObject()->AddComponent<Engine::Image>()->SetColor({0.25f, 0.25f, 0.3f, 1});
    auto* caption =
        Rect("Caption", dropdown->transform(), {0, 0}, {120, 30})->gameObject()->AddComponent<Engine::Text>();
    caption->SetRaycastTarget(false);
    caption->SetFontSize(20);
    caption->SetAlignment(Engine::TextAnchor::MiddleLeft);
    dropdown->SetCaptionText(caption);
    dropdown->SetOptions({"Low", "Medium", "High"});
    // Options count from zero, so this selects "Medium".
    dropdown->SetValue(1);

    Click({150, 80});  // the dropdown, in screen pixels
    // Without an open list neither the blocker check nor the picture would mean anything, so the
    // test stops here on failure.
    ASSERT_TRUE(dropdown->isExpanded());
    // While the list is open, the blocker behind it takes the pointer from everything else.
    Engine::Input::SetPointerPosition({70, 20});  // over the button
    // The button's centre (-60, -60) is 30 pixels left of and 30 below the screen's centre, hence
    // (70, 20). The press is held while the step handles it, so an unblocked button would be in
    // its pressed state.
    Engine::Input::PressButton(0);
    player->Step(0.1f);
    EXPECT_EQ(button->currentSelectionState(), Engine::SelectionState::Normal);
    UiTesting::ExpectScreen(*frame, "controls.png");
}

}  // namespace
