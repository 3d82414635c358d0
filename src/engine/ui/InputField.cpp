#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/render/TextLayout.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Engine {

namespace {
std::string Encode(const std::u32string& chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

void InputField::SetText(std::string text) {
    Set(TextLayout::DecodeUtf8(text), true);
}

void InputField::SetTextWithoutNotify(std::string text) {
    Set(TextLayout::DecodeUtf8(text), false);
}

void InputField::Set(std::u32string chars, bool notify) {
    if (m_limit > 0 && chars.size() > static_cast<std::size_t>(m_limit))
        chars.resize(static_cast<std::size_t>(m_limit));
    m_caret = std::clamp(m_caret, 0, static_cast<int>(chars.size()));
    if (chars == m_chars) return;
    m_chars = std::move(chars);
    m_text = Encode(m_chars);
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_chars.size()));
    Show();
    if (notify) m_onValueChanged.Invoke(m_text);
}

void InputField::SetCharacterLimit(int limit) {
    m_limit = std::max(0, limit);
    Set(m_chars, true);
}

void InputField::SetTextComponent(Ref<Text> t) {
    if (Text* old = m_textComponent.get(); old && old != t.get()) old->SetCaret(-1);
    m_textComponent = std::move(t);
    // Typed text is shown as it is typed, not read for tags.
    if (Text* shown = m_textComponent.get()) shown->SetSupportRichText(false);
    Show();
}

void InputField::SetPlaceholder(Ref<Graphic> g) {
    m_placeholder = std::move(g);
    Show();
}

void InputField::Show() {
    if (Text* t = m_textComponent.get()) {
        t->SetText(m_text);
        t->SetCaret(m_focused ? m_caret : -1);
    }
    if (Graphic* p = m_placeholder.get()) p->SetEnabled(m_chars.empty());
}

void InputField::SetCaretPosition(int pos) {
    m_caret = std::clamp(pos, 0, static_cast<int>(m_chars.size()));
    Show();
}

void InputField::ActivateInputField() {
    if (m_focused || !IsInteractable()) return;
    m_focused = true;
    m_original = m_chars;
    m_caret = static_cast<int>(m_chars.size());
    Show();
}

void InputField::DeactivateInputField() {
    if (!m_focused) return;
    m_focused = false;
    Show();
    m_onEndEdit.Invoke(m_text);
}

void InputField::ProcessText(std::string_view typed) {
    if (!m_focused) return;
    std::u32string chars = m_chars;
    int caret = m_caret;
    for (char32_t c : TextLayout::DecodeUtf8(typed)) {
        if (c < 0x20 || c == 0x7F) continue;
        if (m_limit > 0 && chars.size() >= static_cast<std::size_t>(m_limit)) break;
        if (m_validate) {
            c = m_validate(Encode(chars), caret, c);
            if (c == 0) continue;
        }
        chars.insert(chars.begin() + caret, c);
        ++caret;
    }
    m_caret = caret;
    Set(std::move(chars), true);
    Show();
}

void InputField::ProcessKey(Key key) {
    if (!m_focused) return;
    std::u32string chars = m_chars;
    switch (key) {
        case Key::Backspace:
            if (m_caret > 0) {
                chars.erase(chars.begin() + (m_caret - 1));
                --m_caret;
                Set(std::move(chars), true);
            }
            break;
        case Key::Delete:
            if (m_caret < static_cast<int>(chars.size())) {
                chars.erase(chars.begin() + m_caret);
                Set(std::move(chars), true);
            }
            break;
        case Key::Left:
            SetCaretPosition(m_caret - 1);
            break;
        case Key::Right:
            SetCaretPosition(m_caret + 1);
            break;
        case Key::Home:
            SetCaretPosition(0);
            break;
        case Key::End:
            SetCaretPosition(static_cast<int>(m_chars.size()));
            break;
        case Key::Enter:
            DeactivateInputField();
            break;
        case Key::Escape:
            Set(m_original, true);
            DeactivateInputField();
            break;
    }
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    Show();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Fields(FieldTable<InputField>& f) {
    SelectableFields(f);
    f.Add("characterLimit", &InputField::SetCharacterLimit)
        .Add("text", &InputField::SetTextWithoutNotify)
        .Add("textComponent", &InputField::SetTextComponent)
        .Add("placeholder", &InputField::SetPlaceholder);
}

}  // namespace Engine
