#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Engine {

// One rasterised glyph at one pixel size: an 8-bit coverage mask placed relative to the pen on the
// baseline, and the pen's advance.
struct Glyph {
    int left = 0, top = 0;  // mask origin: right of the pen, above the baseline
    int width = 0, height = 0;
    float advance = 0;
    void* mask = nullptr;  // pixman_image_t over `coverage`; null for a glyph with no ink (a space)
    std::vector<std::uint8_t> coverage;
};

// A FreeType face with a cache of rendered glyphs keyed by pixel size and code point. A font file
// that is missing or broken logs one error and gives a font that draws every character as a box, so
// text stays visible and keeps its layout.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    static std::shared_ptr<Font> Load(const std::string& path);
    static std::shared_ptr<Font> FromMemory(std::vector<std::uint8_t> bytes, std::string_view name);
    // The CJK-capable system font, loaded once.
    static std::shared_ptr<Font> Default();
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
    // The CJK font has no Latin letters; they come from this one (fonts-dejavu-core).
    static constexpr const char* kDefaultLatinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Characters this font has no glyph for are taken from `fallback` (drawn with this font's line
    // metrics), before showing the font's own "missing" glyph.
    void SetFallback(std::shared_ptr<Font> fallback);
    const std::shared_ptr<Font>& fallback() const { return m_fallback; }

    const std::string& name() const { return m_name; }
    bool drawsBoxes() const { return m_face == nullptr; }

    // The glyph stays valid until the next call: a full cache is emptied before it grows again.
    const Glyph& GetGlyph(char32_t codePoint, int pixelSize);
    float Ascent(int pixelSize);
    float LineHeight(int pixelSize);
    std::size_t cachedGlyphs() const { return m_glyphs.size(); }

    static constexpr int kMinSize = 1;
    static constexpr int kMaxSize = 512;
    static constexpr std::size_t kMaxCachedGlyphs = 8192;
    static constexpr std::size_t kMaxFileBytes = 64u << 20;
    static int ClampSize(int pixelSize);

private:
    Font() = default;
    static std::shared_ptr<Font> Boxes(std::string name);
    bool SelectSize(int pixelSize);
    void Rasterise(Glyph& g, char32_t codePoint, int pixelSize);
    bool RasteriseFrom(Font& source, unsigned glyphIndex, Glyph& g, int pixelSize);
    void DrawBox(Glyph& g, char32_t codePoint, int pixelSize);

    struct Metrics {
        float ascent, lineHeight;
    };
    std::string m_name;
    void* m_library = nullptr;  // FT_Library
    void* m_face = nullptr;     // FT_Face
    std::vector<std::uint8_t> m_bytes;
    std::shared_ptr<Font> m_fallback;
    int m_selectedSize = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<Glyph>> m_glyphs;
    std::unordered_map<int, Metrics> m_metrics;
};

}  // namespace Engine
