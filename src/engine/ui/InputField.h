#pragma once

#include <functional>
#include <string>

#include "engine/core/Listeners.h"
#include "engine/ui/Selectable.h"

namespace Engine {

class Graphic;
class Text;

// A line of text the player types into. A click focuses it; typed text and a few editing keys reach
// it through ProcessText and ProcessKey, which the window's keyboard calls (and tests). The caret
// is a position in characters (code points). Every change announces onValueChanged; leaving the
// field (Enter, Escape, a click elsewhere, deactivation) announces onEndEdit. Escape puts back the
// text the editing began with.
class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class Key { Backspace, Delete, Left, Right, Home, End, Enter, Escape };
    // Answers the character to insert (it may change it), or 0 to refuse it.
    using Validator = std::function<char32_t(const std::string& text, int caret, char32_t added)>;

    const std::string& text() const { return m_text; }
    // Cut to the character limit; a change is announced.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    // 0: no limit.
    int characterLimit() const { return m_limit; }
    void SetCharacterLimit(int limit);
    const Ref<Text>& textComponent() const { return m_textComponent; }
    void SetTextComponent(Ref<Text> t);
    const Ref<Graphic>& placeholder() const { return m_placeholder; }
    void SetPlaceholder(Ref<Graphic> g);
    void SetValidator(Validator v) { m_validate = std::move(v); }

    int caretPosition() const { return m_caret; }
    void SetCaretPosition(int pos);
    bool isFocused() const { return m_focused; }
    void ActivateInputField();
    void DeactivateInputField();

    // Inserts typed text (UTF-8) at the caret; control characters are dropped. Ignored unless focused.
    void ProcessText(std::string_view typed);
    void ProcessKey(Key key);

    Listeners<void(const std::string&)>& onValueChanged() { return m_onValueChanged; }
    Listeners<void(const std::string&)>& onEndEdit() { return m_onEndEdit; }

    void OnPointerClick(PointerEventData& e) override;
    void OnDeselect() override;

    static void Fields(FieldTable<InputField>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(std::u32string text, bool notify);
    void Show();

    std::u32string m_chars;
    std::string m_text;
    std::u32string m_original;
    int m_limit = 0;
    int m_caret = 0;
    bool m_focused = false;
    Ref<Text> m_textComponent;
    Ref<Graphic> m_placeholder;
    Validator m_validate;
    Listeners<void(const std::string&)> m_onValueChanged, m_onEndEdit;
};

}  // namespace Engine
