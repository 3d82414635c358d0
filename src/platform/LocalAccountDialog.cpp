/*
 * Builds the sign-in dialog from a JSON layout and turns its button clicks into the owner's two
 * callbacks. Show instantiates the layout, looks up the parts by path and attaches listeners that
 * hold a raw pointer to the dialog. A click on OK goes through OnOk, which checks the name before
 * handing it on; Cancel goes straight to its callback. The dialog never closes itself: destroying
 * the C++ object removes the scene objects.
 */
#include "platform/LocalAccountDialog.h"

#include <exception>

#include "engine/assets/Template.h"
#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"

namespace {

// Above the game's own layers, whatever order they use.
constexpr const char* kLayout = R"({
  "name": "LocalAccountDialog", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
  "components": [
    { "type": "Canvas", "sortingOrder": 30000 },
    { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720] } ],
  "children": [ {
    "name": "Panel",
    "rect": { "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -16],
              "sizeDelta": [560, 230] },
    "components": [ { "type": "Image", "color": [0.13, 0.15, 0.2, 0.96] } ],
    "children": [
      { "name": "Title", "rect": { "anchoredPosition": [0, 80], "sizeDelta": [520, 40] },
        "components": [ { "type": "Text", "text": "登录 Sign in", "fontSize": 28, "alignment": "MiddleCenter",
                          "raycastTarget": false } ] },
      { "name": "User", "rect": { "anchoredPosition": [0, 25], "sizeDelta": [440, 44] },
        "components": [ { "type": "Image", "color": [0.95, 0.95, 0.97] },
                        { "type": "InputField", "characterLimit": 64, "textComponent": "Panel/User/Text:Text",
                          "placeholder": "Panel/User/Placeholder:Text" } ],
        "children": [
          { "name": "Text", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, 0] },
            "components": [ { "type": "Text", "fontSize": 24, "alignment": "MiddleLeft", "color": [0.1, 0.1, 0.12],
                              "supportRichText": false, "raycastTarget": false } ] },
          { "name": "Placeholder", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, 0] },
            "components": [ { "type": "Text", "text": "用户名 User name", "fontSize": 24, "alignment": "MiddleLeft",
                              "color": [0.5, 0.5, 0.55], "raycastTarget": false } ] } ] },
      { "name": "Status", "rect": { "anchoredPosition": [0, -22], "sizeDelta": [520, 30] },
        "components": [ { "type": "Text", "text": "", "fontSize": 18, "alignment": "MiddleCenter",
                          "color": [0.95, 0.76, 0.31], "supportRichText": false, "raycastTarget": false } ] },
      { "name": "OK", "rect": { "anchoredPosition": [-90, -75], "sizeDelta": [150, 48] },
        "components": [ { "type": "Image", "color": [0.2, 0.5, 0.9] },
                        { "type": "Button", "targetGraphic": "Panel/OK:Image" } ],
        "children": [ { "name": "Label", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                        "components": [ { "type": "Text", "text": "OK", "fontSize": 24, "alignment": "MiddleCenter",
                                          "raycastTarget": false } ] } ] },
      { "name": "Cancel", "rect": { "anchoredPosition": [90, -75], "sizeDelta": [150, 48] },
        "components": [ { "type": "Image", "color": [0.35, 0.37, 0.42] },
                        { "type": "Button", "targetGraphic": "Panel/Cancel:Image" } ],
        "children": [ { "name": "Label", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                        "components": [ { "type": "Text", "text": "Cancel", "fontSize": 24,
                                          "alignment": "MiddleCenter", "raycastTarget": false } ] } ] } ] } ] })";

// Read at each showing, which is rare: a parsed template holds the component types it was read
// with, and those belong to the registry of the moment.
std::shared_ptr<const Engine::Template> Layout() {
    // Comes before Parse, because the layout names its components by type, such as "Canvas" or
    // "InputField".
    Engine::Ui::RegisterComponents();
    return Engine::Template::Parse(kLayout, "LocalAccountDialog");
}

// Finds a component by the path of its object below the root. The result is null both when the
// path leads nowhere and when the object has no such component, so the paths used in Show have to
// follow the names in kLayout.
template <class T>
T* Part(Engine::GameObject* root, const char* path) {
    Engine::Transform* t = root->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A text of blanks only has no first character to keep and gives an empty string, which OnOk
    // treats as no name.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // Both ends are inclusive, hence the + 1: for " Ann " first is 1 and last is 3, so three
    // characters from index 1 are taken. Blanks inside the name stay.
    return text.substr(first, last - first + 1);
}

}  // namespace

std::unique_ptr<LocalAccountDialog> LocalAccountDialog::Show(std::function<void(const std::string&)> onOk,
                                                             std::function<void()> onCancel) {
    Engine::GameObject* root = nullptr;
    // Parsing or building the layout may throw; the caller gets null instead and can fail its
    // sign-in in the ordinary way.
    try {
        root = Layout()->Instantiate();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("account: cannot build the sign-in dialog: ") + e.what());
        return nullptr;
    }
    if (!root) return nullptr;  // Instantiate has logged why
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<LocalAccountDialog> dialog(new LocalAccountDialog());
    dialog->m_root = root;
    dialog->m_user = Part<Engine::InputField>(root, "Panel/User");
    dialog->m_status = Part<Engine::Text>(root, "Panel/Status");
    // kLayout has to keep both buttons under these paths, since the listeners below are attached
    // to them directly.
    dialog->m_ok = Part<Engine::Button>(root, "Panel/OK");
    dialog->m_cancel = Part<Engine::Button>(root, "Panel/Cancel");
    dialog->m_onOk = std::move(onOk);
    dialog->m_onCancel = std::move(onCancel);
    // The raw pointer stays right when the unique_ptr is moved to the caller: the move changes the
    // owner, not the address of the dialog.
    LocalAccountDialog* self = dialog.get();
    // The buttons die with the dialog's objects, which the dialog destroys before it goes itself.
    dialog->m_ok->onClick().Add([self] { self->OnOk(); });
    dialog->m_cancel->onClick().Add([self] {
        // Calls a copy, so the callback and what it captured live until it returns, even if
        // m_onCancel is changed meanwhile.
        if (auto onCancel = self->m_onCancel) onCancel();
    });
    return dialog;
}

LocalAccountDialog::~LocalAccountDialog() {
    // Null when the scene has already destroyed the objects; the buttons went with them and
    // nothing is left to undo.
    if (Engine::GameObject* root = m_root.get()) {
        // The listeners point to this dialog, so they are removed before it goes, whenever the
        // engine actually frees the destroyed objects.
        if (m_ok) m_ok->onClick().Clear();
        if (m_cancel) m_cancel->onClick().Clear();
        Engine::Object::Destroy(root);
    }
}

// Only OK is disabled; Cancel stays clickable and its callback decides whether to act. Ending the
// busy state enables OK again but leaves the last status text standing.
void LocalAccountDialog::SetBusy(bool busy) {
    m_busy = busy;
    if (m_ok) m_ok->SetInteractable(!busy);
    if (busy) SetStatus("正在登录… Signing in…");
}

void LocalAccountDialog::SetStatus(const std::string& text) {
    if (m_status) m_status->SetText(text);
}

void LocalAccountDialog::OnOk() {
    // m_busy is tested here as well as on the button, so a call that arrives while the service is
    // being asked cannot start a second sign-in.
    if (m_busy || !m_user) return;
    const std::string user = Trimmed(m_user->text());
    if (user.empty()) {
        // The dialog stays open and OK stays enabled, so the player can type a name and try again.
        SetStatus("请输入用户名 Enter a user name");
        return;
    }
    if (auto onOk = m_onOk) onOk(user);
}
