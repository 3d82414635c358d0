#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/Listeners.h"
#include "engine/core/Math.h"
#include "engine/ui/Selectable.h"

namespace Engine {

class Graphic;
class Text;

// A line of text the player types into. A click focuses it; typed text and a few editing keys reach
// it through ProcessText and ProcessKey, which the window's keyboard calls (and tests). The caret
// is a position in characters (code points); while focused it blinks, half a second on and half off
// in unscaled time, and shows steadily again after every edit or move. Moving with shift held
// selects from where the caret was, SelectAll selects everything; the selection is drawn as a
// highlight over the text, and typing, Backspace or Delete replace it. Every change announces
// onValueChanged; leaving the field (Enter, Escape, a click elsewhere, deactivation) announces
// onEndEdit. Escape puts back the text the editing began with.
class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class Key { Backspace, Delete, Left, Right, Home, End, Enter, Escape, SelectAll };
    static constexpr float kBlinkHalfPeriod = 0.5f;
    static constexpr Color kSelectionColor{0.66f, 0.81f, 1.0f, 0.5f};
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
    // Moves the caret and drops the selection.
    void SetCaretPosition(int pos);
    // The selected characters, [selectionStart, selectionEnd); equal when nothing is selected.
    int selectionStart() const { return std::min(m_anchor, m_caret); }
    int selectionEnd() const { return std::max(m_anchor, m_caret); }
    bool hasSelection() const { return m_anchor != m_caret; }
    // Selects from `anchor` to `caret` (clamped), the caret at `caret`.
    void SetSelection(int anchor, int caret);
    // Whether the caret is drawn in this frame (focused, no selection, in the "on" half of a blink).
    bool caretVisible() const;
    bool isFocused() const { return m_focused; }
    void ActivateInputField();
    void DeactivateInputField();

    // Inserts typed text (UTF-8) at the caret; control characters are dropped. Ignored unless focused.
    void ProcessText(std::string_view typed);
    // `shift` held with an arrow, Home or End extends the selection instead of dropping it.
    void ProcessKey(Key key, bool shift = false);

    Listeners<void(const std::string&)>& onValueChanged() { return m_onValueChanged; }
    Listeners<void(const std::string&)>& onEndEdit() { return m_onEndEdit; }

    void OnPointerClick(PointerEventData& e) override;
    void OnDeselect() override;

    static void Fields(FieldTable<InputField>& f);

    void Update() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(std::u32string text, bool notify);
    void Show();
    // The caret moves to `caret`; with `extend` the selection's other end stays where it was.
    void MoveCaret(int caret, bool extend);
    // Removes the selected characters from `chars`; false when nothing is selected.
    bool EraseSelection(std::u32string& chars);
    void RestartBlink();

    std::u32string m_chars;
    std::string m_text;
    std::u32string m_original;
    int m_limit = 0;
    int m_caret = 0;
    int m_anchor = 0;
    bool m_focused = false;
    double m_blinkStart = 0;
    Ref<Graphic> m_highlight;
    Ref<Text> m_textComponent;
    Ref<Graphic> m_placeholder;
    Validator m_validate;
    Listeners<void(const std::string&)> m_onValueChanged, m_onEndEdit;
};

}  // namespace Engine
