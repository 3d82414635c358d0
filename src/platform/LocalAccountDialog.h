#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace Engine {
class Button;
class InputField;
class Text;
}  // namespace Engine

// The sign-in dialog of the local account service: a panel at the top of the screen, in a canvas of
// its own over everything else, with a title, a user-name field and the buttons OK and Cancel. OK
// with a name (blanks around it dropped) calls onOk; Cancel calls onCancel. The dialog stays until
// it is destroyed, so its owner decides what the answer means.
//
// The scene object is "LocalAccountDialog"; below it "Panel/Title", "Panel/User" (the InputField),
// "Panel/Status", "Panel/OK" and "Panel/Cancel".
class LocalAccountDialog {
public:
    static constexpr const char* kObjectName = "LocalAccountDialog";

    // Null (with the error logged) when the dialog cannot be built.
    static std::unique_ptr<LocalAccountDialog> Show(std::function<void(const std::string& user)> onOk,
                                                    std::function<void()> onCancel);
    ~LocalAccountDialog();
    LocalAccountDialog(const LocalAccountDialog&) = delete;
    LocalAccountDialog& operator=(const LocalAccountDialog&) = delete;

    // While the service is asked, OK does nothing and the status line says so.
    void SetBusy(bool busy);
    void SetStatus(const std::string& text);

    Engine::GameObject* root() const { return m_root.get(); }

private:
    LocalAccountDialog() = default;
    void OnOk();

    Engine::Ref<Engine::GameObject> m_root;
    Engine::Ref<Engine::InputField> m_user;
    Engine::Ref<Engine::Text> m_status;
    Engine::Ref<Engine::Button> m_ok;
    Engine::Ref<Engine::Button> m_cancel;
    std::function<void(const std::string&)> m_onOk;
    std::function<void()> m_onCancel;
    bool m_busy = false;
};
