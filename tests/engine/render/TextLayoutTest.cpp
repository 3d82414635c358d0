/*
 * Checks how text is decoded, broken into lines, placed and styled, and how fonts supply glyphs
 * when their file is good, missing or broken. Most layout tests use one shared box font whose
 * advances are plain fractions of the size, so expected widths can be worked out by hand. Box()
 * wraps it in settings, TextLayout::Layout() does the work, and Lines() turns the result back into
 * text to compare. The later tests go on to paint the layout or look at the glyph cache.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

#include "RenderTestSupport.h"
#include "engine/render/Font.h"
#include "engine/render/Painter.h"
#include "engine/render/TextLayout.h"
#include "support/PlayerFixture.h"
#include "support/TempDir.h"

using Engine::Font;
using Engine::TextLayout;
using Engine::TextSettings;

namespace {

// The box font has fixed advances (0.6 of the size for Latin, 1.0 for CJK, 0.3 for a space), so
// line breaks can be predicted exactly.
std::shared_ptr<Font> BoxFont() {
    // Built on first use and then shared by the tests. Empty font data forces the box fallback,
    // which reports an error, so console output is off while the font is made.
    static std::shared_ptr<Font> font = [] {
        Engine::Debug::SetConsoleOutput(false);
        auto f = Font::FromMemory({}, "boxes");
        Engine::Debug::SetConsoleOutput(true);
        return f;
    }();
    return font;
}

TextSettings Box(float w, float h, int size = 10) {
    TextSettings s;
    s.font = BoxFont();
    s.fontSize = size;
    s.size = {w, h};
    return s;
}

std::vector<std::u32string> Lines(const TextLayout& t) {
    std::vector<std::u32string> out;
    for (std::size_t i = 0; i < t.lines().size(); ++i)
        out.push_back(t.LineText(i));
    return out;
}

}  // namespace

TEST(RenderTextLayout, DecodesUtf8AndReplacesMalformedBytes) {
    // A broken multi-byte sequence becomes one replacement character, while stray continuation
    // bytes become one apiece. Literals such as "\xff" "b" are split because a hex escape would
    // otherwise take the following letter as another digit. The last case passes its length, since
    // a plain literal would end at the zero byte.
    struct Case {
        std::string bytes;
        std::u32string want;
    } cases[] = {
        {"abc", U"abc"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", U"你好"},
        {"\xf0\x9f\x98\x80", U"\U0001F600"},
        {"a\xff"
         "b",
         U"a\uFFFDb"},
        {"\xe4\xbd", U"\uFFFD"},  // cut short at the end
        {"\xe4"
         "a",
         U"\uFFFDa"},                     // cut short before a plain byte
        {"\xc0\xaf", U"\uFFFD"},          // over-long encoding
        {"\xed\xa0\x80", U"\uFFFD"},      // a surrogate
        {"\xf4\x90\x80\x80", U"\uFFFD"},  // past U+10FFFF
        {"\x80\x80", U"\uFFFD\uFFFD"},    // stray continuation bytes
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLayout::DecodeUtf8(c.bytes), c.want) << c.bytes;
}

TEST(RenderTextLayout, WrapsLatinAtSpacesAndCjkAnywhereButBeforeClosingPunctuation) {
    // At width 40, "hello " takes 33 px and "world" would bring it to 63, so it wraps and the
    // space stays on the upper line. Five letters fill 30 px exactly and still fit. In "我们。你们。" at
    // 50, five characters fit, but the last "。" would then start a line, so "们" moves down with
    // it.
    struct Case {
        const char* text;
        float width;
        std::vector<std::u32string> lines;
    } cases[] = {
        // 6 px a letter, 3 px a space: "hello world" is 63 px.
        {"hello world", 100, {U"hello world"}},
        {"hello world", 40, {U"hello ", U"world"}},
        {"hello big world", 60, {U"hello big ", U"world"}},
        {"abcdefghij", 30, {U"abcde", U"fghij"}},  // no space: a forced break
        {"one\ntwo", 100, {U"one", U"two"}},
        // 10 px a CJK character.
        {"你好世界和平", 30, {U"你好世", U"界和平"}},
        // "，" may not start a line: the character before it goes along.
        {"你好世，界", 30, {U"你好", U"世，界"}},
        {"我们。你们。", 50, {U"我们。你", U"们。"}},
        {"中文abc", 30, {U"中文", U"abc"}},
    };
    for (const Case& c : cases) {
        auto t = TextLayout::Layout(c.text, Box(c.width, 1000));
        EXPECT_EQ(Lines(t), c.lines) << c.text << " in " << c.width;
        for (const auto& line : t.lines()) {
            // A line of one glyph is let off: it cannot be broken further, however narrow the box.
            if (line.glyphCount > 1) {
                EXPECT_LE(line.width, c.width) << c.text;
            }
        }
    }
}

TEST(RenderTextLayout, OverflowKeepsOneLineAndTruncateDropsLinesThatDoNotFit) {
    TextSettings s = Box(30, 1000);
    // Without wrapping, the 63 px text stays on one line and runs past the 30 px box.
    s.horizontalOverflow = Engine::HorizontalWrapMode::Overflow;
    auto wide = TextLayout::Layout("hello world", s);
    ASSERT_EQ(wide.lines().size(), 1u);
    EXPECT_GT(wide.lines()[0].width, 30);

    const float lineHeight = BoxFont()->LineHeight(10);
    // A 6 px box holds one letter per line, so "abcde" needs five lines. The height has room for
    // two and a half, and a line that fits only in part is dropped, leaving two.
    TextSettings t = Box(6, lineHeight * 2.5f);
    auto cut = TextLayout::Layout("abcde", t);
    EXPECT_EQ(cut.lines().size(), 2u);
    t.verticalOverflow = Engine::VerticalWrapMode::Overflow;
    EXPECT_EQ(TextLayout::Layout("abcde", t).lines().size(), 5u);
}

TEST(RenderTextLayout, NineAnchorsPlaceTheBlock) {
    const float lh = BoxFont()->LineHeight(10);
    // "abcdef" is 6 x 6 = 36 px wide in an 80 px box, leaving 44 px free: none, half (22) or all
    // of it goes to the left. The height left over from 100 px is shared out the same way, with
    // the middle position rounded to a whole pixel.
    struct Case {
        Engine::TextAnchor anchor;
        float x, top;
    } cases[] = {
        {Engine::TextAnchor::UpperLeft, 0, 0},
        {Engine::TextAnchor::UpperCenter, 22, 0},
        {Engine::TextAnchor::UpperRight, 44, 0},
        {Engine::TextAnchor::MiddleLeft, 0, std::round((100 - lh) / 2)},
        {Engine::TextAnchor::MiddleCenter, 22, std::round((100 - lh) / 2)},
        {Engine::TextAnchor::MiddleRight, 44, std::round((100 - lh) / 2)},
        {Engine::TextAnchor::LowerLeft, 0, 100 - lh},
        {Engine::TextAnchor::LowerCenter, 22, 100 - lh},
        {Engine::TextAnchor::LowerRight, 44, 100 - lh},
    };
    for (const Case& c : cases) {
        TextSettings s = Box(80, 100);
        s.alignment = c.anchor;
        auto t = TextLayout::Layout("abcdef", s);  // 36 px wide
        ASSERT_EQ(t.lines().size(), 1u);
        EXPECT_FLOAT_EQ(t.lines()[0].x, c.x) << int(c.anchor);
        EXPECT_FLOAT_EQ(t.lines()[0].top, c.top) << int(c.anchor);
        EXPECT_FLOAT_EQ(t.glyphs()[0].x, c.x) << int(c.anchor);
    }
}

TEST(RenderTextLayout, LineSpacingSpreadsLines) {
    // One letter per line again, so two letters give the two tops whose distance is measured.
    TextSettings s = Box(6, 1000);
    s.lineSpacing = 2;
    auto t = TextLayout::Layout("ab", s);
    ASSERT_EQ(t.lines().size(), 2u);
    EXPECT_FLOAT_EQ(t.lines()[1].top - t.lines()[0].top, 2 * BoxFont()->LineHeight(10));
}

TEST(RenderTextLayout, RichTextTagsAndPlainFallback) {
    // Tags take no place in the text: four glyphs remain. The size tag nests inside the colour
    // tag, and once both are closed "d" is back to size 10 and white. The last two hex digits are
    // alpha, 0x80 = 128 of 255.
    auto t = TextLayout::Layout("a<color=#ff000080>b<size=20>c</size></color>d", Box(1000, 1000));
    ASSERT_EQ(Lines(t), std::vector<std::u32string>{U"abcd"});
    const auto& g = t.glyphs();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].color, Engine::Color::white());
    EXPECT_FLOAT_EQ(g[1].color.r, 1);
    EXPECT_FLOAT_EQ(g[1].color.g, 0);
    EXPECT_NEAR(g[1].color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(g[2].size, 20);
    EXPECT_EQ(g[3].size, 10);
    EXPECT_EQ(g[3].color, Engine::Color::white());

    // Unknown, unclosed, malformed, out-of-range and stray closing tags must all appear letter for
    // letter instead of being dropped or half applied.
    const char* plain[] = {
        "<b>x</b>", "<color=red>x", "<color=#12345>x", "<color=#gg0000>x", "<size=0>x", "<size=99999>x",
        "<size=>x", "x</color>",    "x</size>",        "<color=#ff0000",   "<<>>"};
    for (const char* text : plain) {
        auto p = TextLayout::Layout(text, Box(1000, 1000));
        EXPECT_EQ(Lines(p), std::vector<std::u32string>{TextLayout::DecodeUtf8(text)}) << text;
    }
    TextSettings off = Box(1000, 1000);
    off.richText = false;
    EXPECT_EQ(Lines(TextLayout::Layout("<size=20>x", off)), std::vector<std::u32string>{U"<size=20>x"});
}

TEST(RenderTextLayout, AHundredThousandCharactersInBoundedTime) {
    std::string text;
    const char* pieces[] = {"Hello ", "世界，", "long-unbroken-word", "\xff", "<color=#00ff00>ok</color> ",
                            "\n"};
    // One round of the six pieces is 61 bytes but shows 31 characters once tags are gone and bytes
    // are decoded, so 200,000 bytes make a little over 100,000 visible characters.
    for (int i = 0; text.size() < 100000 * 2; ++i)
        text += pieces[i % 6];
    const auto start = std::chrono::steady_clock::now();
    TextSettings s;
    s.fontSize = 16;
    s.size = {300, 200};
    auto t = TextLayout::Layout(text, s);
    // The same text is laid out twice: cut to the box above, then in full, so both paths are
    // covered by the time limit.
    s.verticalOverflow = Engine::VerticalWrapMode::Overflow;
    auto all = TextLayout::Layout(text, s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);  // a guard against runaway re-layout, not a timing goal
    EXPECT_GT(all.lines().size(), 1000u);
    // The last line kept must end inside the 200 px box, give or take a pixel of rounding.
    EXPECT_LE(t.lines().back().top + t.lines().back().height, 200 + 1);
    Engine::RenderTexture rt(300, 200);
    Engine::Painter p(rt);
    p.DrawText(all, {0, 0});
    // The whole text, coloured parts included, has to go out as a single draw.
    EXPECT_EQ(p.drawsMade(), 1);
}

TEST(RenderFont, AMissingOrBrokenFontLogsOnceAndDrawsBoxes) {
    Testing::TempDir dir;
    const std::string broken = (dir / "broken.ttf").string();
    {
        std::ofstream out(broken, std::ios::binary);
        out << "this is no font at all";
    }
    for (const std::string& path : {(dir / "missing.ttf").string(), broken}) {
        // A new capture for each path, so the count covers this font alone. It is checked again
        // after drawing, because falling back to boxes must not log per glyph.
        Testing::LogCapture log;
        auto font = Font::Load(path);
        ASSERT_EQ(log.entries().size(), 1u) << path;
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, "drawing boxes")) << path;
        EXPECT_TRUE(font->drawsBoxes());
        TextSettings s;
        s.font = font;
        s.fontSize = 20;
        s.size = {100, 40};
        auto t = TextLayout::Layout("Ab", s);
        Engine::RenderTexture rt(100, 40);
        Engine::Painter p(rt);
        p.Clear({0, 0, 0, 1});
        p.DrawText(t, {0, 0}, {1, 1, 1, 1});
        // The first box's left edge runs down from its top at the baseline minus its height.
        const Engine::Glyph& g = font->GetGlyph(U'A', 20);
        // The glyph's y is its baseline and `top` its height above that, so the difference is the
        // box's upper row. The pixel 2 down on the edge is white and the one 3 px in is black: the
        // box is an outline, not a filled block.
        const int x = g.left, y = static_cast<int>(std::lround(t.glyphs()[0].y)) - g.top;
        EXPECT_TRUE(RenderTesting::PixelIs(rt, x, y + 2, RenderTesting::kWhite)) << path;
        EXPECT_TRUE(RenderTesting::PixelIs(rt, x + 3, y + 3, RenderTesting::kBlack)) << path;
        EXPECT_EQ(log.entries().size(), 1u);
    }
}

TEST(RenderFont, TheDefaultFontHasCjkAndLatinGlyphs) {
    auto font = Font::Default();
    ASSERT_FALSE(font->drawsBoxes()) << "install fonts-droid-fallback";
    for (char32_t c : {U'A', U'g', U'你', U'。'}) {
        const Engine::Glyph& g = font->GetGlyph(c, 24);
        EXPECT_GT(g.advance, 0) << int(c);
        EXPECT_NE(g.mask, nullptr) << int(c);
    }
    // A space has nothing to draw, so its mask is null and code that paints glyphs has to allow
    // for that.
    EXPECT_EQ(font->GetGlyph(U' ', 24).mask, nullptr);
    // Read after "A" was fetched at size 24, so asking for it again must add nothing, while size
    // 25 needs an entry of its own.
    const std::size_t cached = font->cachedGlyphs();
    font->GetGlyph(U'A', 24);
    EXPECT_EQ(font->cachedGlyphs(), cached);
    font->GetGlyph(U'A', 25);
    EXPECT_EQ(font->cachedGlyphs(), cached + 1);
    // Sizes are kept within what the cache can hold.
    EXPECT_EQ(&font->GetGlyph(U'A', 100000), &font->GetGlyph(U'A', Font::kMaxSize));
}
