#pragma once

#include <functional>
#include <string>

namespace Engine {
class Button;
class Text;
class Toggle;
}  // namespace Engine

// What both binders do with a control they looked up: the same listeners and the same error lines
// (in the engine's error log) when the name found nothing.
class BinderSetters {
public:
    static Engine::Button* SetBtnClick(Engine::Button* button, const std::string& name,
                                       std::function<void()> cb);
    static Engine::Text* SetText(Engine::Text* label, const std::string& name, const std::string& text);
    static Engine::Toggle* SetToggle(Engine::Toggle* toggle, const std::string& name,
                                     std::function<void(bool)> cb);
};
