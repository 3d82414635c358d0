// Text as a game shows it: arbitrary bytes (broken UTF-8, tags, long runs) laid out under settings
// taken from the first bytes, then drawn into a small target. Layout never reads past the input,
// keeps its glyphs inside the lines it reports, and drawing stays inside the target.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/Debug.h"
#include "engine/render/Font.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    if (size < 4) return 0;
    Engine::TextSettings s;
    s.fontSize = 1 + data[0] % 64;
    s.alignment = static_cast<Engine::TextAnchor>(data[1] % 9);
    s.horizontalOverflow =
        (data[1] & 0x10) ? Engine::HorizontalWrapMode::Overflow : Engine::HorizontalWrapMode::Wrap;
    s.verticalOverflow =
        (data[1] & 0x20) ? Engine::VerticalWrapMode::Overflow : Engine::VerticalWrapMode::Truncate;
    s.richText = (data[1] & 0x40) != 0;
    s.lineSpacing = 0.5f + (data[2] % 8) * 0.25f;
    s.size = {float(data[3]), float(data[3] / 2)};
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    const Engine::TextLayout layout = Engine::TextLayout::Layout(text, s);
    std::size_t glyphs = 0;
    for (const Engine::TextLine& line : layout.lines()) {
        if (line.firstGlyph != glyphs) __builtin_trap();
        glyphs += line.glyphCount;
    }
    if (glyphs != layout.glyphs().size()) __builtin_trap();
    Engine::RenderTexture target(64, 48);
    Engine::Painter p(target);
    p.DrawText(layout, {float(data[2] % 16) - 8, -4});
    return 0;
}
