/*
 * Keeps an edited line as code points with two indexes into it, the caret and the anchor, which
 * are equal when nothing is selected. Typed text and the erasing keys edit a copy of the
 * characters, place the caret for the result and hand the copy to Set, which cuts, clamps, stores,
 * redraws and then announces. Show pushes the whole state out to the text component, the selection
 * highlight and the placeholder, so a change to that state is followed by a call to it. Focus
 * brackets the editing: activation saves the text for Escape, deactivation announces the end.
 */
#include "engine/ui/InputField.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/Utf8.h"
#include "engine/render/Painter.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Engine {

namespace {
std::string Encode(const std::u32string& chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars)
        AppendUtf8(out, c);
    return out;
}

// The selection's highlight: a box over each line's part of the selected characters, on a child of
// the field's text that fills it, so its pixels are the text's own.
class SelectionHighlight : public Graphic {
public:
    Ref<Text> text;
    // Half-open range of character indexes, used directly as glyph indexes in the layout; equal
    // ends draw nothing.
    int from = 0, to = 0;

    void Select(int a, int b) {
        if (a == from && b == to) return;
        from = a, to = b;
        SetVerticesDirty();
    }

    PixelRect Prepare(const Rect& pixels, float) override {
        Text* t = text.get();
        // The text lays itself out before its children: a new layout moves the boxes.
        if (t && t->version() != m_textVersion) {
            m_textVersion = t->version();
            SetVerticesDirty();
        }
        m_boxes.clear();
        const TextLayout* layout = t ? t->layout() : nullptr;
        if (!layout || from >= to) return {};
        const auto& glyphs = layout->glyphs();
        Rect all;
        for (const TextLine& line : layout->lines()) {
            // Cuts the selection to this line. With a line of glyphs 5 to 8 and a selection [3,
            // 7), first is 5 and last is 7, so the box runs from glyph 5 to the left edge of glyph
            // 7.
            const std::size_t first = std::max<std::size_t>(line.firstGlyph, static_cast<std::size_t>(from));
            const std::size_t last =
                std::min<std::size_t>(line.firstGlyph + line.glyphCount, static_cast<std::size_t>(to));
            if (first >= last || last > glyphs.size()) continue;
            const float x0 = glyphs[first].x;
            // A selection that reaches the line's end has no next glyph on this line to measure
            // to, so the line's own right edge is used.
            const float x1 = last < line.firstGlyph + line.glyphCount ? glyphs[last].x : line.x + line.width;
            if (!(x1 > x0)) continue;
            const Rect box{pixels.x + x0, pixels.y + line.top, x1 - x0, line.height};
            // The first box starts the union, so the default rectangle never counts towards it.
            if (m_boxes.empty()) {
                all = box;
            } else {
                const float l = std::min(all.x, box.x), tp = std::min(all.y, box.y);
                const float r = std::max(all.x + all.width, box.x + box.width);
                const float b = std::max(all.y + all.height, box.y + box.height);
                all = {l, tp, r - l, b - tp};
            }
            m_boxes.push_back(box);
        }
        return PixelRect::FromRect(all);
    }

    void Paint(Painter& painter, const Rect& pixels, float ppu) override {
        if (m_boxes.empty()) Prepare(pixels, ppu);
        for (const Rect& box : m_boxes)
            painter.FillRect(box, drawColor(), material().get());
    }

private:
    std::vector<Rect> m_boxes;
    std::uint64_t m_textVersion = 0;
};
}  // namespace

void InputField::SetText(std::string text) {
    // Decoding first makes the limit and the caret count characters, not bytes: "é" is two bytes
    // but one position.
    Set(TextLayout::DecodeUtf8(text), true);
}

void InputField::SetTextWithoutNotify(std::string text) {
    Set(TextLayout::DecodeUtf8(text), false);
}

// Every change of the text goes through here. The limit is applied before the comparison, so text
// that differs only beyond the limit counts as unchanged.
void InputField::Set(std::u32string chars, bool notify) {
    if (m_limit > 0 && chars.size() > static_cast<std::size_t>(m_limit))
        chars.resize(static_cast<std::size_t>(m_limit));
    const int size = static_cast<int>(chars.size());
    // Both ends must lie inside the new text before Show uses them: a caret at 7 becomes 3 when
    // the text shrinks to three characters.
    m_caret = std::clamp(m_caret, 0, size);
    m_anchor = std::clamp(m_anchor, 0, size);
    if (chars == m_chars) {
        // Equal text announces nothing, but the caret or selection may have moved, so the display
        // is still brought up to date.
        Show();
        return;
    }
    m_chars = std::move(chars);
    m_text = Encode(m_chars);
    Show();
    // Comes last, so listeners find the text, caret and display already updated.
    if (notify) m_onValueChanged.Invoke(m_text);
}

void InputField::SetCharacterLimit(int limit) {
    // A negative limit becomes 0, which means none. Passing the current text through Set then cuts
    // it to the new limit and announces the cut.
    m_limit = std::max(0, limit);
    Set(m_chars, true);
}

void InputField::SetTextComponent(Ref<Text> t) {
    // Update and Show reach only the current component, so the old one would keep its caret.
    if (Text* old = m_textComponent.get(); old && old != t.get()) old->SetCaret(-1);
    // The highlight is a child of the old text. Show makes another under the new text when it is
    // next needed.
    if (Graphic* h = m_highlight.get()) Object::Destroy(h->gameObject());
    m_highlight = nullptr;
    m_textComponent = std::move(t);
    // Typed text is shown as it is typed, not read for tags.
    if (Text* shown = m_textComponent.get()) shown->SetSupportRichText(false);
    Show();
}

void InputField::SetPlaceholder(Ref<Graphic> g) {
    m_placeholder = std::move(g);
    Show();
}

bool InputField::caretVisible() const {
    if (!m_focused || hasSelection()) return false;
    const double since = Time::unscaledTimeAsDouble() - m_blinkStart;
    // A full blink lasts 1 second: 1.3 seconds after the restart the remainder is 0.3, so the
    // caret is on; at 1.7 it is 0.7, so it is off.
    return std::fmod(std::max(0.0, since), 2.0 * kBlinkHalfPeriod) < kBlinkHalfPeriod;
}

void InputField::RestartBlink() {
    m_blinkStart = Time::unscaledTimeAsDouble();
}

void InputField::Show() {
    Text* t = m_textComponent.get();
    if (t) {
        t->SetText(m_text);
        t->SetCaret(caretVisible() ? m_caret : -1);
    }
    // SetSelection also works without focus; such a selection is kept but not shown.
    const bool selecting = m_focused && hasSelection();
    // The cast holds because m_highlight is only ever given a SelectionHighlight, below.
    auto* highlight = static_cast<SelectionHighlight*>(m_highlight.get());
    if (selecting && !highlight && t) {
        // Made on the first selection: most fields never select anything.
        GameObject* go = GameObject::CreateWithRect("Selection");
        go->transform()->SetParent(t->transform(), false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        highlight = go->AddComponent<SelectionHighlight>();
        highlight->text = t;
        highlight->SetColor(kSelectionColor);
        highlight->SetRaycastTarget(false);
        m_highlight = highlight;
    }
    // The empty range 0, 0 hides the highlight without destroying it, ready for the next
    // selection.
    if (highlight) highlight->Select(selecting ? selectionStart() : 0, selecting ? selectionEnd() : 0);
    // Depends on the text alone, so the placeholder stays in a focused field until the first
    // character arrives.
    if (Graphic* p = m_placeholder.get()) p->SetEnabled(m_chars.empty());
}

void InputField::SetCaretPosition(int pos) {
    m_caret = m_anchor = std::clamp(pos, 0, static_cast<int>(m_chars.size()));
    RestartBlink();
    Show();
}

void InputField::SetSelection(int anchor, int caret) {
    const int size = static_cast<int>(m_chars.size());
    m_anchor = std::clamp(anchor, 0, size);
    m_caret = std::clamp(caret, 0, size);
    RestartBlink();
    Show();
}

// Callers may pass a position one step outside the text, such as -1 for Left at the start; both
// setters clamp it.
void InputField::MoveCaret(int caret, bool extend) {
    if (extend) {
        SetSelection(m_anchor, caret);
    } else {
        SetCaretPosition(caret);
    }
}

// Changes the caller's copy but moves the caret and anchor at once, so the caller must pass the
// copy on to Set. In "hello" with anchor 4 and caret 1, it leaves "ho" and the caret at 1.
bool InputField::EraseSelection(std::u32string& chars) {
    if (!hasSelection()) return false;
    const int from = selectionStart(), to = selectionEnd();
    chars.erase(chars.begin() + from, chars.begin() + to);
    m_caret = m_anchor = from;
    return true;
}

void InputField::ActivateInputField() {
    // Returning when already focused keeps a second click from replacing the text saved for Escape
    // or moving the caret.
    if (m_focused || !IsInteractable()) return;
    m_focused = true;
    m_original = m_chars;
    m_caret = m_anchor = static_cast<int>(m_chars.size());
    RestartBlink();
    Show();
}

void InputField::DeactivateInputField() {
    // Makes repeated calls harmless: Enter followed by a deselect announces onEndEdit once.
    if (!m_focused) return;
    m_focused = false;
    m_anchor = m_caret;
    Show();
    m_onEndEdit.Invoke(m_text);
}

void InputField::Update() {
    // The blink: the caret's index goes to the text only when it turns on or off.
    if (Text* t = m_textComponent.get(); t && m_focused) t->SetCaret(caretVisible() ? m_caret : -1);
}

void InputField::ProcessText(std::string_view typed) {
    if (!m_focused) return;
    std::u32string chars = m_chars;
    const bool replaced = EraseSelection(chars);
    int caret = m_caret;
    for (char32_t c : TextLayout::DecodeUtf8(typed)) {
        if (c < 0x20 || c == 0x7F) continue;
        // Tested after the selection is erased, so a full field still accepts characters typed
        // over a selection.
        if (m_limit > 0 && chars.size() >= static_cast<std::size_t>(m_limit)) break;
        if (m_validate) {
            // The validator sees the text with the earlier characters of this same input already
            // inserted.
            c = m_validate(Encode(chars), caret, c);
            if (c == 0) continue;
        }
        chars.insert(chars.begin() + caret, c);
        ++caret;
    }
    // Nothing erased and nothing inserted: the blink is left undisturbed.
    if (!replaced && caret == m_caret) return;
    m_caret = m_anchor = caret;
    RestartBlink();
    Set(std::move(chars), true);
}

void InputField::ProcessKey(Key key, bool shift) {
    if (!m_focused) return;
    std::u32string chars = m_chars;
    const int size = static_cast<int>(chars.size());
    switch (key) {
        case Key::Backspace:
        case Key::Delete:
            // The empty branch is deliberate: with a selection, either key removes just that and
            // goes on to the shared Set below.
            if (EraseSelection(chars)) {
            } else if (key == Key::Backspace && m_caret > 0) {
                chars.erase(chars.begin() + (m_caret - 1));
                m_anchor = --m_caret;
            } else if (key == Key::Delete && m_caret < size) {
                chars.erase(chars.begin() + m_caret);
            } else {
                // Backspace at the start or Delete at the end leaves the switch without restarting
                // the blink.
                break;
            }
            RestartBlink();
            Set(std::move(chars), true);
            break;
        case Key::Left:
            // Without shift, a selection collapses to its start before the caret moves on.
            MoveCaret(!shift && hasSelection() ? selectionStart() : m_caret - 1, shift);
            break;
        case Key::Right:
            MoveCaret(!shift && hasSelection() ? selectionEnd() : m_caret + 1, shift);
            break;
        case Key::Home:
            MoveCaret(0, shift);
            break;
        case Key::End:
            MoveCaret(size, shift);
            break;
        case Key::SelectAll:
            SetSelection(0, size);
            break;
        case Key::Enter:
            DeactivateInputField();
            break;
        case Key::Escape:
            // Set before the text, because Set only clamps the caret and would otherwise leave it
            // where the editing had put it.
            m_caret = m_anchor = static_cast<int>(m_original.size());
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
    // Text given through this table is set silently, though a limit that cuts existing text is
    // still announced.
    f.Add("characterLimit", &InputField::SetCharacterLimit)
        .Add("text", &InputField::SetTextWithoutNotify)
        .Get(&InputField::text)
        .Add("textComponent", &InputField::SetTextComponent)
        .Add("placeholder", &InputField::SetPlaceholder);
}

}  // namespace Engine
