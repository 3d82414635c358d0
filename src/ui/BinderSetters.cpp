/*
 * Attaches callbacks or text to controls that a caller has already looked up. Each setter takes a
 * possibly null control: null is logged with the name that was asked for and returned as null,
 * otherwise the same pointer comes back so the caller can go on using it.
 */
#include "ui/BinderSetters.h"

#include "engine/core/Debug.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

Engine::Button* BinderSetters::SetBtnClick(Engine::Button* button, const std::string& name,
                                           std::function<void()> cb) {
    if (!button) {
        Engine::Debug::LogError("SetClick Error, null == obj, name:" + name);
        return nullptr;
    }
    button->onClick().Add([cb = std::move(cb)] {
        // Invoking an empty std::function throws std::bad_function_call, so a button bound without
        // a callback just ignores the click.
        if (cb) cb();
    });
    return button;
}

Engine::Text* BinderSetters::SetText(Engine::Text* label, const std::string& name, const std::string& text) {
    if (!label) {
        Engine::Debug::LogError("SetText Error, null == obj, name:" + name);
        return nullptr;
    }
    label->SetText(text);
    return label;
}

Engine::Toggle* BinderSetters::SetToggle(Engine::Toggle* toggle, const std::string& name,
                                         std::function<void(bool)> cb) {
    if (!toggle) {
        Engine::Debug::LogError("SetToggle Error, null == obj, name:" + name);
        return nullptr;
    }
    toggle->onValueChanged().Add([cb = std::move(cb)](bool isOn) {
        if (cb) cb(isOn);
    });
    return toggle;
}
