#pragma once

#include <functional>
#include <string>

namespace Engine {
class Button;
class Dropdown;
class GameObject;
class InputField;
class Slider;
class Text;
class Toggle;
}  // namespace Engine

class PrefabBinder;

// Wires callbacks to the controls of a binder by name. A name that finds no control of the kind is
// one error in the game log and a null answer. Buttons and input fields collect their callbacks; the
// drop-down, toggle and slider keep only the last one given.
class UGUITool {
public:
    static Engine::Text* SetText(PrefabBinder* binder, const std::string& name, const std::string& text);
    // onClick receives the button's own object.
    static Engine::Button* SetButton(PrefabBinder* binder, const std::string& name,
                                     std::function<void(Engine::GameObject*)> onClick);
    static Engine::InputField* SetInputField(PrefabBinder* binder, const std::string& name,
                                             std::function<void(const std::string&)> onEndEdit);
    static Engine::Dropdown* SetDropDown(PrefabBinder* binder, const std::string& name,
                                         std::function<void(int)> onValueChanged);
    static Engine::Toggle* SetToggle(PrefabBinder* binder, const std::string& name,
                                     std::function<void(bool)> onValueChanged);
    static Engine::Slider* SetSlider(PrefabBinder* binder, const std::string& name,
                                     std::function<void(float)> onValueChanged);
};
