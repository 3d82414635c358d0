/*
 * Lays text out at its real pixel size, keeps that layout between frames and draws it with an
 * optional caret. Setters that affect the layout go through Changed, which marks it stale; Prepare
 * rebuilds it when it is stale or the box or scaled font size differs, and Paint then draws it.
 * The caret is placed from the finished layout, so moving it costs no new one.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/Painter.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/UiAssets.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {

Text::Text() {
    // The element's colour is handed over in Paint instead, so changing it needs no new layout.
    m_settings.color = Color::white();
}

void Text::Changed() {
    m_stale = true;
    SetVerticesDirty();
}

void Text::SetText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    Changed();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    m_settings.font = std::move(font);
    Changed();
}

void Text::SetFontSize(int size) {
    // Clamped before the comparison, so repeating an out-of-range size does not rebuild the
    // layout.
    size = Font::ClampSize(size);
    if (size == m_settings.fontSize) return;
    m_settings.fontSize = size;
    Changed();
}

void Text::SetAlignment(TextAnchor a) {
    if (a == m_settings.alignment) return;
    m_settings.alignment = a;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m == m_settings.horizontalOverflow) return;
    m_settings.horizontalOverflow = m;
    Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m == m_settings.verticalOverflow) return;
    m_settings.verticalOverflow = m;
    Changed();
}

void Text::SetLineSpacing(float s) {
    // NaN never equals itself, so without this each call with it would count as a change.
    if (!std::isfinite(s)) s = 1;
    if (s == m_settings.lineSpacing) return;
    m_settings.lineSpacing = s;
    Changed();
}

void Text::SetSupportRichText(bool v) {
    if (v == m_settings.richText) return;
    m_settings.richText = v;
    Changed();
}

void Text::SetCaret(int index) {
    // Any negative index means no caret.
    index = std::max(-1, index);
    if (index == m_caret) return;
    m_caret = index;
    SetVerticesDirty();
}

// Needs an existing layout and a caret of 0 or more; both callers ensure this. The caret index is
// used directly as a glyph index.
Rect Text::CaretBox(float pixelsPerUnit) const {
    const float width = std::max(1.0f, std::round(pixelsPerUnit));
    const std::vector<PlacedGlyph>& glyphs = m_layout->glyphs();
    const std::vector<TextLine>& lines = m_layout->lines();
    const std::size_t at = static_cast<std::size_t>(m_caret);
    float x = 0;
    const TextLine* line = lines.empty() ? nullptr : &lines.front();
    // Before an existing glyph the caret takes that glyph's x and the line holding it; past the
    // last glyph it stands at the end of the last line. With no lines at all it gets a box one
    // font size high at the origin.
    if (at < glyphs.size()) {
        x = glyphs[at].x;
        for (const TextLine& l : lines) {
            if (at >= l.firstGlyph && at < l.firstGlyph + l.glyphCount) line = &l;
        }
    } else if (!lines.empty()) {
        line = &lines.back();
        x = line->x + line->width;
    }
    if (!line) return {x, 0, width, static_cast<float>(m_laidOutFontSize)};
    return {x, line->top, width, line->height};
}

PixelRect Text::Prepare(const Rect& pixels, float pixelsPerUnit) {
    // The size is scaled before layout so glyphs match the screen: 14 units at 1.5 pixels per unit
    // become 21.
    const int size = Font::ClampSize(static_cast<int>(std::lround(m_settings.fontSize * pixelsPerUnit)));
    const Vector2 box{pixels.width, pixels.height};
    // The position is not compared, because the layout is relative to the box: an element that
    // only moves reuses it.
    if (m_stale || !m_layout || box != m_laidOutSize || size != m_laidOutFontSize) {
        TextSettings settings = m_settings;
        settings.fontSize = size;
        settings.size = box;
        m_layout = TextLayout::Layout(m_text, settings);
        m_laidOutSize = box;
        m_laidOutFontSize = size;
        m_stale = false;
    }
    Rect b = m_layout->bounds();
    if (m_caret >= 0) {
        const Rect c = CaretBox(pixelsPerUnit);
        const float l = std::min(b.x, c.x), t = std::min(b.y, c.y);
        const float r = std::max(b.x + b.width, c.x + c.width), bb = std::max(b.y + b.height, c.y + c.height);
        // The bounds grow to cover the caret, which may stand past the text: text from 10 to 100
        // with a caret 2 wide at 100 gives a width of 92. Empty bounds are replaced by the caret's
        // box, not joined with it, as they hold no drawn area.
        b = b.width > 0 && b.height > 0 ? Rect{l, t, r - l, bb - t} : c;
    }
    b.x += pixels.x;
    b.y += pixels.y;
    return PixelRect::FromRect(b);
}

void Text::Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) {
    // Checks only for a stale or absent layout, so a new box size relies on Prepare having run
    // before.
    if (m_stale || !m_layout) Prepare(pixels, pixelsPerUnit);
    painter.DrawText(*m_layout, {pixels.x, pixels.y}, drawColor(), material().get());
    if (m_caret >= 0) {
        Rect c = CaretBox(pixelsPerUnit);
        c.x += pixels.x;
        c.y += pixels.y;
        painter.FillRect(c, drawColor(), material().get());
    }
}

void Text::Fields(FieldTable<Text>& f) {
    TextFields(f);
    f.Add("supportRichText", &Text::SetSupportRichText);
}

TextMeshLabel::TextMeshLabel() {
    SetFontSize(36);
}

// Publishes the shared text fields without supportRichText, which Text adds for itself.
void TextMeshLabel::Fields(FieldTable<TextMeshLabel>& f) {
    TextFields(f);
}

}  // namespace Engine
