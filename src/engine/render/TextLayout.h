#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class Font;

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextSettings {
    std::shared_ptr<Font> font;  // null: Font::Default()
    int fontSize = 14;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool richText = true;
    Color color = Color::white();
    Vector2 size;  // the box the text is laid out in, pixels
};

// A glyph to draw: pen position on the baseline, relative to the box's top left (y down).
struct PlacedGlyph {
    char32_t codePoint;
    int size;
    float x, y;
    Color color;
};

struct TextLine {
    std::size_t firstGlyph = 0, glyphCount = 0;
    float x = 0, top = 0, width = 0, height = 0, baseline = 0;
};

// Text laid out in a box: UTF-8 (a malformed sequence becomes U+FFFD), wrapping Latin text at
// spaces and CJK text between any two characters, never starting a line with closing punctuation
// when an earlier break exists, and the rich-text tags <color=#RRGGBB(AA)>, </color>, <size=N> and
// </size>; a tag that is unknown or malformed is drawn as it is written.
class TextLayout {
public:
    static TextLayout Layout(std::string_view utf8, const TextSettings& settings);

    const std::vector<PlacedGlyph>& glyphs() const { return m_glyphs; }
    const std::vector<TextLine>& lines() const { return m_lines; }
    const std::shared_ptr<Font>& font() const { return m_font; }
    // The pixels the text may cover, relative to the box's top left (ink may reach a little past
    // the line boxes, so the bounds include a margin).
    Rect bounds() const { return m_bounds; }
    // The code points of each kept line, for tests and for carets.
    std::u32string LineText(std::size_t line) const;
    // Characters dropped because the input was longer than kMaxCharacters.
    bool truncatedInput() const { return m_truncatedInput; }

    static constexpr std::size_t kMaxCharacters = 1u << 20;

    // Decodes UTF-8 without ever reading past the end; malformed input becomes U+FFFD.
    static std::u32string DecodeUtf8(std::string_view utf8, std::size_t maxCharacters = kMaxCharacters);

private:
    std::vector<PlacedGlyph> m_glyphs;
    std::vector<TextLine> m_lines;
    std::vector<std::u32string> m_lineText;
    std::shared_ptr<Font> m_font;
    Rect m_bounds;
    bool m_truncatedInput = false;
};

}  // namespace Engine
