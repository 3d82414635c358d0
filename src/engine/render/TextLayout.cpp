/*
 * Turns UTF-8 text into positioned glyphs in stages. The text is decoded, then tags are stripped
 * while each remaining character is given its size, colour and advance. Those items are split into
 * line ranges, and each range becomes a line with glyphs placed from the top left. Only then are
 * lines and glyphs shifted for alignment, since that needs the widths and the total height, and
 * the bounds are taken from the shifted lines. Each stage indexes the output of the one before, so
 * their order is fixed.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"

namespace Engine {

namespace {

// One character left after tag removal, with its style resolved, so wrapping and placement need
// not look at tags again.
struct Item {
    char32_t cp;
    int size;
    Color color;
    float advance;
};

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

// Characters that allow a line break on either side without a space; the ranges also take in kana,
// Hangul syllables and fullwidth forms.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters that should not begin a line.
bool IsClosing(char32_t c) {
    static constexpr std::u32string_view closing = U"，。！？）、：；」』】》〉〕”’…,.!?):;]}%";
    return closing.find(c) != std::u32string_view::npos;
}

// Characters that should not end a line, so no break is taken right after one.
bool IsOpening(char32_t c) {
    static constexpr std::u32string_view opening = U"（「『【《〈〔“‘([{";
    return opening.find(c) != std::u32string_view::npos;
}

int HexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

// A tag at text[i] ('<'): its length when it is one of ours and well formed, else 0.
std::size_t MatchTag(const std::u32string& text, std::size_t i, std::vector<Color>& colors,
                     std::vector<int>& sizes) {
    const std::size_t close = text.find(U'>', i);
    // The longest accepted tag, <color=#RRGGBBAA>, has its '>' 16 places after the '<', so a
    // farther one cannot close a tag of ours. The limit also ends the match for a stray '<' in
    // running text.
    if (close == std::u32string::npos || close - i > 20) return 0;
    const std::u32string_view tag(text.data() + i + 1, close - i - 1);
    if (tag == U"/color") {
        // The bottom entry is the base style and must stay, because the caller reads back() for
        // each character. A closing tag with nothing open is therefore drawn as text.
        if (colors.size() <= 1) return 0;
        colors.pop_back();
        return close - i + 1;
    }
    if (tag == U"/size") {
        if (sizes.size() <= 1) return 0;
        sizes.pop_back();
        return close - i + 1;
    }
    if (tag.starts_with(U"color=#")) {
        const std::u32string_view hex = tag.substr(7);
        if (hex.size() != 6 && hex.size() != 8) return 0;
        // Alpha starts at 255 for the six-digit form: FF8000 gives 255, 128, 0, 255.
        int v[4] = {0, 0, 0, 255};
        for (std::size_t k = 0; k < hex.size(); k += 2) {
            const int hi = HexDigit(hex[k]), lo = HexDigit(hex[k + 1]);
            // Nothing is pushed until all digits have passed, so a rejected tag leaves the stacks
            // as they were.
            if (hi < 0 || lo < 0) return 0;
            v[k / 2] = hi * 16 + lo;
        }
        colors.push_back({v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f});
        return close - i + 1;
    }
    if (tag.starts_with(U"size=")) {
        const std::u32string_view digits = tag.substr(5);
        // Four digits at most keep n within 9999, so the sum below cannot overflow.
        if (digits.empty() || digits.size() > 4) return 0;
        int n = 0;
        for (char32_t c : digits) {
            if (c < U'0' || c > U'9') return 0;
            n = n * 10 + static_cast<int>(c - U'0');
        }
        // A size out of range makes the tag plain text; it is not clamped as the base size is.
        if (n < Font::kMinSize || n > Font::kMaxSize) return 0;
        sizes.push_back(n);
        return close - i + 1;
    }
    return 0;
}

}  // namespace

std::u32string TextLayout::DecodeUtf8(std::string_view s, std::size_t maxCharacters) {
    std::u32string out;
    out.reserve(std::min(s.size(), maxCharacters));
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && out.size() < maxCharacters) {
        const unsigned c = p[i];
        int len = 0;
        // `min` is the smallest code point that needs this length. Anything below it is an
        // overlong form, such as C0 80 for zero, and is rejected.
        char32_t cp = 0, min = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int k = 1;
        // Stops at the first byte that is not a continuation. E4 BD A0 gives 4, then 0x13D, then
        // U+4F60; in E4 BD 41 it stops with k at 2, so one U+FFFD is written and the 'A' is read
        // next.
        for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Only the bytes that belonged to the broken sequence are consumed, so the next
            // character still reads.
            out.push_back(0xFFFD);
            i += static_cast<std::size_t>(k);
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

TextLayout TextLayout::Layout(std::string_view utf8, const TextSettings& settings) {
    TextLayout out;
    out.m_font = settings.font ? settings.font : Font::Default();
    Font& font = *out.m_font;
    const std::u32string text = DecodeUtf8(utf8);
    out.m_truncatedInput = text.size() >= kMaxCharacters && utf8.size() > text.size();
    const float boxW = std::max(0.0f, settings.size.x), boxH = std::max(0.0f, settings.size.y);
    const int baseSize = Font::ClampSize(settings.fontSize);
    // std::clamp would pass NaN through, so values that are not finite fall back to single
    // spacing.
    const float spacing =
        std::isfinite(settings.lineSpacing) ? std::clamp(settings.lineSpacing, 0.0f, 100.0f) : 1.0f;

    std::vector<Item> items;
    items.reserve(text.size());
    std::vector<Color> colors{settings.color};
    std::vector<int> sizes{baseSize};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (settings.richText && c == U'<') {
            if (std::size_t len = MatchTag(text, i, colors, sizes)) {
                // The loop's own ++i steps over the last character of the tag.
                i += len - 1;
                continue;
            }
        }
        // Dropping the carriage return makes CR LF count as one line break.
        if (c == U'\r') continue;
        // A tab is measured as one space, and a newline takes no width and asks the font for no
        // glyph.
        const float advance = (c == U'\n') ? 0 : font.GetGlyph(c == U'\t' ? U' ' : c, sizes.back()).advance;
        items.push_back({c, sizes.back(), colors.back(), advance});
    }

    // Lines as [begin, end) ranges of items; a break is taken before an item.
    struct Range {
        std::size_t begin, end;
    };
    std::vector<Range> ranges;
    const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
    // A run of spaces stays on the line it follows, and the break comes before the next visible
    // character.
    const auto canBreakBefore = [&](std::size_t i, std::size_t lineStart) {
        if (i <= lineStart) return false;
        const char32_t prev = items[i - 1].cp, cur = items[i].cp;
        if (IsSpace(cur) || IsClosing(cur) || IsOpening(prev)) return false;
        return IsSpace(prev) || IsCjk(prev) || IsCjk(cur);
    };
    // lastBreak equal to lineStart means that the current line has no break opportunity yet.
    std::size_t lineStart = 0, lastBreak = 0;
    float x = 0;
    for (std::size_t i = 0; i < items.size();) {
        const Item& it = items[i];
        if (it.cp == U'\n') {
            ranges.push_back({lineStart, i});
            lineStart = i + 1, lastBreak = lineStart, x = 0;
            ++i;
            continue;
        }
        if (canBreakBefore(i, lineStart)) lastBreak = i;
        // Requiring i > lineStart gives each wrapped line at least one item, so a glyph wider than
        // the box is still placed and the loop ends. Spaces may run past the edge without
        // wrapping.
        if (wrap && i > lineStart && !IsSpace(it.cp) && x + it.advance > boxW) {
            std::size_t b = lastBreak > lineStart ? lastBreak : i;
            // A forced break before closing punctuation takes the character before it along.
            if (b == i && IsClosing(it.cp) && i - 1 > lineStart) b = i - 1;
            ranges.push_back({lineStart, b});
            // Going back to b measures the carried-over items again on the new line. With a box of
            // 50 and advances of 10, "aaa bbb" overflows at item 5, breaks at 4 and resumes there
            // with x at 0.
            lineStart = b, lastBreak = b, x = 0;
            i = b;
            continue;
        }
        x += it.advance;
        ++i;
    }
    // Added unconditionally, so empty text has one line and a trailing newline yields an empty
    // last one.
    ranges.push_back({lineStart, items.size()});

    float top = 0, lastFullHeight = 0;
    for (const Range& r : ranges) {
        int maxSize = 0;
        for (std::size_t i = r.begin; i < r.end; ++i)
            maxSize = std::max(maxSize, items[i].size);
        // An empty line takes its height from the newline that ends it, or at the end of the text
        // from the size then in force.
        if (maxSize == 0) maxSize = r.begin < items.size() ? items[r.begin].size : sizes.back();
        const float fullHeight = font.LineHeight(maxSize);
        // Tests the unspaced height: with a line height of 20, spacing 1.5 and a box of 50, the
        // second line spans 30 to 50 and fits, and the third, at 60, ends the layout. The 0.01
        // absorbs float rounding.
        if (settings.verticalOverflow == VerticalWrapMode::Truncate && top + fullHeight > boxH + 0.01f) break;
        TextLine line;
        line.top = top;
        line.height = fullHeight * spacing;
        line.baseline = top + font.Ascent(maxSize);
        std::size_t end = r.end;
        // Trailing spaces are left out of the width, so they do not push centred or right-aligned
        // text aside.
        while (end > r.begin && IsSpace(items[end - 1].cp))
            --end;
        for (std::size_t i = r.begin; i < end; ++i)
            line.width += items[i].advance;
        std::u32string lineText;
        line.firstGlyph = out.m_glyphs.size();
        float pen = 0;
        // Runs to r.end, not the trimmed end, so LineText keeps trailing spaces although spaces
        // produce no glyph.
        for (std::size_t i = r.begin; i < r.end; ++i) {
            lineText.push_back(items[i].cp);
            if (!IsSpace(items[i].cp) && items[i].cp != U'\n')
                out.m_glyphs.push_back({items[i].cp, items[i].size, pen, line.baseline, items[i].color});
            pen += items[i].advance;
        }
        line.glyphCount = out.m_glyphs.size() - line.firstGlyph;
        out.m_lines.push_back(line);
        out.m_lineText.push_back(std::move(lineText));
        top += line.height;
        lastFullHeight = fullHeight;
    }

    const int anchor = static_cast<int>(settings.alignment);
    // Relies on TextAnchor listing three columns per row: LowerCenter is 7, so 7 % 3 gives 0.5
    // across and 7 / 3 gives 1.0 down.
    const float hFactor = (anchor % 3) * 0.5f, vFactor = (anchor / 3) * 0.5f;
    // The last line counts with its own height, not the spacing after it.
    const float totalHeight = out.m_lines.empty() ? 0 : out.m_lines.back().top + lastFullHeight;
    // Rounded so that alignment shifts by whole pixels. The shift is negative when the text is
    // larger than the box, and centred text then overhangs both sides.
    const float dy = std::round((boxH - totalHeight) * vFactor);
    float minX = 0, maxX = 0;
    bool first = true;
    for (TextLine& line : out.m_lines) {
        const float dx = std::round((boxW - line.width) * hFactor);
        line.x = dx;
        line.top += dy;
        line.baseline += dy;
        for (std::size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            out.m_glyphs[g].x += dx;
            out.m_glyphs[g].y += dy;
        }
        // The first line seeds the extremes; starting from 0 would stretch the bounds of
        // right-aligned text to the box's left edge.
        minX = first ? dx : std::min(minX, dx);
        maxX = first ? dx + line.width : std::max(maxX, dx + line.width);
        first = false;
    }
    if (!out.m_lines.empty()) {
        // Ink overhangs the advance box by a fraction of the size: italics, accents, wide glyphs.
        int maxSize = baseSize;
        for (const PlacedGlyph& g : out.m_glyphs)
            maxSize = std::max(maxSize, g.size);
        // Size 14 gives 3.5, rounded up to 4, plus 1: a margin of 5 pixels on each side.
        const float margin = std::ceil(maxSize * 0.25f) + 1;
        // The first line's top already includes dy, while totalHeight does not, so dy is added
        // only to y1.
        const float y0 = out.m_lines.front().top, y1 = dy + totalHeight;
        out.m_bounds = {minX - margin, y0 - margin, maxX - minX + 2 * margin, y1 - y0 + 2 * margin};
    }
    return out;
}

std::u32string TextLayout::LineText(std::size_t line) const {
    // A line number past the kept lines, such as one cut by truncation, gives an empty string.
    return line < m_lineText.size() ? m_lineText[line] : std::u32string();
}

}  // namespace Engine
