/*
 * Every setter goes through Lookup, which finds the typed control in the binder and logs when
 * there is none, then attaches the callback and returns the control. Callbacks are wrapped so that
 * an empty one is skipped when the event fires, as calling an empty std::function would throw.
 * Replace serves the controls that keep a single listener.
 */
#include "ui/UGUITool.h"

#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "runtime/GameLogger.h"
#include "ui/PrefabBinder.h"

namespace {

template <class T>
T* Lookup(PrefabBinder* binder, const std::string& name, const char* error) {
    // A null binder is treated like an unbound name. For an object of another type the binder's
    // GetObj logs its own error before this one.
    T* control = binder ? binder->GetObj<T>(name) : nullptr;
    if (!control) GameLogger::LogError(error + name);
    return control;
}

// The control's only value listener from now on.
template <class T, class V>
void Replace(T* control, std::function<void(V)> cb) {
    // Clears listeners from any source, so passing an empty callback silences the control. V comes
    // from the callback's type: int for a drop-down, bool for a toggle, float for a slider.
    control->onValueChanged().Clear();
    control->onValueChanged().Add([cb = std::move(cb)](V value) {
        if (cb) cb(value);
    });
}

}  // namespace

Engine::Text* UGUITool::SetText(PrefabBinder* binder, const std::string& name, const std::string& text) {
    auto* label = Lookup<Engine::Text>(binder, name, "SetText Error, obj is null: ");
    if (label) label->SetText(text);
    return label;
}

Engine::Button* UGUITool::SetButton(PrefabBinder* binder, const std::string& name,
                                    std::function<void(Engine::GameObject*)> onClick) {
    auto* button = Lookup<Engine::Button>(binder, name, "SetButton Error, obj is null: ");
    if (!button) return nullptr;
    // Held as a handle, not a raw pointer, because the listener may run much later; if the object
    // is gone by then, onClick receives null.
    Engine::Ref<Engine::GameObject> self = button->gameObject();
    button->onClick().Add([self, onClick = std::move(onClick)] {
        if (onClick) onClick(self.get());
    });
    return button;
}

Engine::InputField* UGUITool::SetInputField(PrefabBinder* binder, const std::string& name,
                                            std::function<void(const std::string&)> onEndEdit) {
    auto* field = Lookup<Engine::InputField>(binder, name, "SetInputField Error, obj is null: ");
    if (!field) return nullptr;
    // Nothing is cleared first, so setting the same field up twice makes both callbacks run on one
    // edit.
    field->onEndEdit().Add([onEndEdit = std::move(onEndEdit)](const std::string& text) {
        if (onEndEdit) onEndEdit(text);
    });
    return field;
}

Engine::Dropdown* UGUITool::SetDropDown(PrefabBinder* binder, const std::string& name,
                                        std::function<void(int)> onValueChanged) {
    auto* dropdown = Lookup<Engine::Dropdown>(binder, name, "SetDropDown Error, obj is null: ");
    if (dropdown) Replace(dropdown, std::move(onValueChanged));
    return dropdown;
}

Engine::Toggle* UGUITool::SetToggle(PrefabBinder* binder, const std::string& name,
                                    std::function<void(bool)> onValueChanged) {
    auto* toggle = Lookup<Engine::Toggle>(binder, name, "SetToggle Error, obj is null: ");
    if (toggle) Replace(toggle, std::move(onValueChanged));
    return toggle;
}

Engine::Slider* UGUITool::SetSlider(PrefabBinder* binder, const std::string& name,
                                    std::function<void(float)> onValueChanged) {
    auto* slider = Lookup<Engine::Slider>(binder, name, "SetSlider Error, obj is null: ");
    if (slider) Replace(slider, std::move(onValueChanged));
    return slider;
}
