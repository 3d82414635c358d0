/*
 * Describes the interactive controls to the script binder, one class chain per control.
 * Register_Selectable supplies the common base, and the five controls of Register_Controls name it
 * through Base, so the members they share are declared once. Most entries pass member function
 * pointers straight through; lambdas appear where an argument has to be moved on or an event
 * handle built. The two functions keep no state and may run in either order.
 */
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/lua/Register.h"
#include "engine/ui/lua/UiEvent.h"

void Register_Selectable(Engine::Lua::Binder& b) {
    using Engine::Selectable;
    b.Class<Selectable>("UnityEngine.UI", "Selectable")
        .Base<Engine::Behaviour>()
        .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
        .Property(
            "targetGraphic", [](const Selectable& s) { return s.targetGraphic(); },
            [](Selectable& s, Engine::Ref<Engine::Graphic> g) { s.SetTargetGraphic(std::move(g)); })
        .Method("IsInteractable", &Selectable::IsInteractable);
}

// Each event reads as a fresh handle on the control's listener list.
void Register_Controls(Engine::Lua::Binder& b) {
    using namespace Engine;
    using Engine::Lua::EventOf;
    // onClick has no setter, so scripts can change the listeners but not swap the list. The list's
    // signature selects the script class of the handle: an event with a new signature also needs
    // its own RegisterEvent line in Register_UiEvents.
    b.Class<Button>("UnityEngine.UI", "Button")
        .Base<Selectable>()
        .Property("onClick", [](Button& x) { return EventOf(&x, &Button::onClick); })
        .Method("Press", &Button::Press);
    b.Class<Toggle>("UnityEngine.UI", "Toggle")
        .Base<Selectable>()
        .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
        .Property("onValueChanged", [](Toggle& x) { return EventOf(&x, &Toggle::onValueChanged); });
    // The getter of value is a template argument, fixed at compile time, while its setter is
    // passed like any other.
    b.Class<Slider>("UnityEngine.UI", "Slider")
        .Base<Selectable>()
        .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
        .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
        .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
        .FastProperty<&Slider::value>("value", &Slider::SetValue)
        .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Property("onValueChanged", [](Slider& x) { return EventOf(&x, &Slider::onValueChanged); });
    // Both text setters take the string by value and move it on, which spares a second copy of a
    // long text. isFocused can be read but not assigned; scripts call the two InputField methods
    // below it instead.
    b.Class<InputField>("UnityEngine.UI", "InputField")
        .Base<Selectable>()
        .Property("text", &InputField::text, [](InputField& f, std::string s) { f.SetText(std::move(s)); })
        .Method("SetTextWithoutNotify",
                [](InputField& f, std::string s) { f.SetTextWithoutNotify(std::move(s)); })
        .Property("characterLimit", &InputField::characterLimit, &InputField::SetCharacterLimit)
        .Property("caretPosition", &InputField::caretPosition, &InputField::SetCaretPosition)
        .Property("isFocused", &InputField::isFocused)
        .Method("ActivateInputField", &InputField::ActivateInputField)
        .Method("DeactivateInputField", &InputField::DeactivateInputField)
        .Property("onValueChanged", [](InputField& x) { return EventOf(&x, &InputField::onValueChanged); })
        .Property("onEndEdit", [](InputField& x) { return EventOf(&x, &InputField::onEndEdit); });
    // Assigning options hands over a whole new vector, moved into SetOptions.
    b.Class<Dropdown>("UnityEngine.UI", "Dropdown")
        .Base<Selectable>()
        // Options are plain texts here.
        .Property("options", &Dropdown::options,
                  [](Dropdown& d, std::vector<std::string> o) { d.SetOptions(std::move(o)); })
        .Method("AddOptions", &Dropdown::AddOptions)
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Property("value", &Dropdown::value, &Dropdown::SetValue)
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide)
        .Property("onValueChanged", [](Dropdown& x) { return EventOf(&x, &Dropdown::onValueChanged); });
}
