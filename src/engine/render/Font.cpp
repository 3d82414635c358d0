/*
 * Turns code points into cached 8-bit coverage masks and metrics, using FreeType for outlines and
 * pixman for the images. Loading yields a font object even on the failures it checks for: a font
 * without a face draws outlined boxes instead. A glyph request goes to the cache first, then to
 * this face, then along the fallback chain, and ends in a box if rendering fails. Sizes are
 * clamped before they serve as cache keys, so out-of-range requests share entries with the nearest
 * limit.
 */
#include "engine/render/Font.h"

#include <ft2build.h>
#include <pixman.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/Debug.h"

namespace Engine {

namespace {

FT_Library Lib(void* p) {
    return static_cast<FT_Library>(p);
}
FT_Face Face(void* p) {
    return static_cast<FT_Face>(p);
}

// The image borrows the coverage bytes rather than copying them, so the vector must not be resized
// or freed while the mask lives. Pixman needs rows that are a multiple of four bytes, so the
// stride here must match the one used to fill the buffer: a width of 5 gives 8.
void MakeMask(Glyph& g) {
    if (g.width <= 0 || g.height <= 0) return;
    g.mask = pixman_image_create_bits(PIXMAN_a8, g.width, g.height,
                                      reinterpret_cast<std::uint32_t*>(g.coverage.data()),
                                      ((g.width + 3) / 4) * 4);
}

}  // namespace

Font::~Font() {
    // Order matters: masks go before the coverage they point into, the face before its library,
    // and the font bytes last, when the members are destroyed after this body.
    for (auto& [key, g] : m_glyphs)
        if (g->mask) pixman_image_unref(static_cast<pixman_image_t*>(g->mask));
    if (m_face) FT_Done_Face(Face(m_face));
    if (m_library) FT_Done_FreeType(Lib(m_library));
}

int Font::ClampSize(int pixelSize) {
    return std::clamp(pixelSize, kMinSize, kMaxSize);
}

std::shared_ptr<Font> Font::Boxes(std::string name) {
    std::shared_ptr<Font> f(new Font());
    f->m_name = std::move(name);
    return f;
}

std::shared_ptr<Font> Font::Load(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        Debug::LogError("Font \"" + path + "\": cannot read the file (" + ec.message() + "); drawing boxes");
        return Boxes(path);
    }
    if (size > kMaxFileBytes) {
        Debug::LogError("Font \"" + path + "\": the file is larger than 64 MiB; drawing boxes");
        return Boxes(path);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank after its size was taken fails here, since fewer bytes arrive than were
    // asked for.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        Debug::LogError("Font \"" + path + "\": cannot read the file; drawing boxes");
        return Boxes(path);
    }
    return FromMemory(std::move(bytes), path);
}

std::shared_ptr<Font> Font::FromMemory(std::vector<std::uint8_t> bytes, std::string_view name) {
    std::shared_ptr<Font> f = Boxes(std::string(name));
    if (bytes.size() > kMaxFileBytes) {
        Debug::LogError("Font \"" + f->m_name + "\": larger than 64 MiB; drawing boxes");
        return f;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        Debug::LogError("Font \"" + f->m_name + "\": FreeType did not start; drawing boxes");
        return f;
    }
    f->m_library = lib;
    // FreeType reads from this buffer for as long as the face is open and makes no copy, so the
    // bytes must be in their final place before the face is created.
    f->m_bytes = std::move(bytes);
    FT_Face face = nullptr;
    const FT_Error err =
        FT_New_Memory_Face(lib, f->m_bytes.data(), static_cast<FT_Long>(f->m_bytes.size()), 0, &face);
    // A face holding only fixed-size bitmaps opens without error but cannot serve arbitrary pixel
    // sizes, so it is closed here. The library stays in m_library for the destructor to release.
    if (err != 0 || !face || !FT_IS_SCALABLE(face)) {
        if (face) FT_Done_Face(face);
        Debug::LogError("Font \"" + f->m_name + "\": not a font FreeType can read (error " +
                        std::to_string(err) + "); drawing boxes");
        f->m_bytes.clear();
        return f;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    f->m_face = face;
    return f;
}

std::shared_ptr<Font> Font::Default() {
    // Built on the first call and then shared by all callers, so a fallback set on it affects
    // every user.
    static std::shared_ptr<Font> font = [] {
        auto f = Load(kDefaultPath);
        std::error_code ec;
        if (std::filesystem::exists(kDefaultLatinPath, ec))
            f->SetFallback(Load(kDefaultLatinPath));
        else
            Debug::LogWarning(std::string("Font: no ") + kDefaultLatinPath +
                              "; Latin text shows as missing glyphs");
        return f;
    }();
    return font;
}

void Font::SetFallback(std::shared_ptr<Font> fallback) {
    for (const Font* f = fallback.get(); f; f = f->m_fallback.get())
        if (f == this) return;  // a cycle would never end a look-up
    m_fallback = std::move(fallback);
    // Cached glyphs may hold the missing-glyph shape for characters the new fallback has, so they
    // are dropped and drawn again on demand. References from GetGlyph become invalid here.
    for (auto& [k, g] : m_glyphs)
        if (g->mask) pixman_image_unref(static_cast<pixman_image_t*>(g->mask));
    m_glyphs.clear();
}

bool Font::SelectSize(int pixelSize) {
    if (!m_face) return false;
    // The face keeps one current size, so a repeated request can skip FreeType. This holds only
    // while every size change goes through this method.
    if (m_selectedSize == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(Face(m_face), 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    m_selectedSize = pixelSize;
    return true;
}

float Font::Ascent(int pixelSize) {
    pixelSize = ClampSize(pixelSize);
    auto it = m_metrics.find(pixelSize);
    if (it != m_metrics.end()) return it->second.ascent;
    // Estimates for a font without a usable face: size 20 gives an ascent of 16 and a line height
    // of 24.
    Metrics m{std::round(pixelSize * 0.8f), std::round(pixelSize * 1.2f)};
    if (SelectSize(pixelSize)) {
        const FT_Size_Metrics& sm = Face(m_face)->size->metrics;
        // FreeType reports these in 1/64 pixel units, so 960 becomes 15.0.
        m.ascent = static_cast<float>(sm.ascender) / 64.0f;
        m.lineHeight = static_cast<float>(sm.height) / 64.0f;
        if (!(m.lineHeight > 0)) m.lineHeight = std::round(pixelSize * 1.2f);
    }
    m_metrics.emplace(pixelSize, m);
    return m.ascent;
}

float Font::LineHeight(int pixelSize) {
    pixelSize = ClampSize(pixelSize);
    // Called for its side effect: it fills the metrics entry that the next line reads.
    Ascent(pixelSize);
    return m_metrics[pixelSize].lineHeight;
}

const Glyph& Font::GetGlyph(char32_t codePoint, int pixelSize) {
    pixelSize = ClampSize(pixelSize);
    // Size sits in the high 32 bits and the code point in the low 32, so the pair cannot collide:
    // size 16 with U+0041 gives 0x1000000041.
    const std::uint64_t key = (static_cast<std::uint64_t>(pixelSize) << 32) | codePoint;
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end()) return *it->second;
    // A full cache is emptied whole, so a returned reference is good only until a later call that
    // adds a glyph. Below the limit it stays valid, because each glyph has its own heap
    // allocation.
    if (m_glyphs.size() >= kMaxCachedGlyphs) {
        for (auto& [k, g] : m_glyphs)
            if (g->mask) pixman_image_unref(static_cast<pixman_image_t*>(g->mask));
        m_glyphs.clear();
    }
    auto g = std::make_unique<Glyph>();
    if (m_face)
        Rasterise(*g, codePoint, pixelSize);
    else
        DrawBox(*g, codePoint, pixelSize);
    return *m_glyphs.emplace(key, std::move(g)).first->second;
}

void Font::Rasterise(Glyph& g, char32_t codePoint, int pixelSize) {
    const FT_UInt index = FT_Get_Char_Index(Face(m_face), codePoint);
    // Index 0 means this face lacks the character. The first fallback that has it and can render
    // it wins, and the result is cached in this font, not in the fallback. If none does, index 0
    // is rendered below as this face's own missing-glyph shape.
    if (index == 0) {
        for (Font* f = m_fallback.get(); f; f = f->m_fallback.get()) {
            if (!f->m_face) continue;
            const FT_UInt other = FT_Get_Char_Index(Face(f->m_face), codePoint);
            if (other != 0 && RasteriseFrom(*f, other, g, pixelSize)) return;
        }
    }
    if (!RasteriseFrom(*this, index, g, pixelSize)) {
        // A glyph FreeType cannot give still takes room on the line and shows as a box.
        g = Glyph();
        DrawBox(g, codePoint, pixelSize);
    }
}

bool Font::RasteriseFrom(Font& source, unsigned glyphIndex, Glyph& g, int pixelSize) {
    FT_Face face = Face(source.m_face);
    // The size is set through the source font, so its record of the selected size stays true when
    // it serves as a fallback.
    if (!source.SelectSize(pixelSize) ||
        FT_Load_Glyph(face, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // Only 8-bit grey rows can be copied as coverage. Empty bitmaps pass whatever their mode, and
    // a refusal leaves g untouched for the next candidate.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && !(bm.width == 0 || bm.rows == 0)) return false;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    // A blank glyph such as a space succeeds with its advance alone and no mask.
    if (g.width <= 0 || g.height <= 0) {
        g.width = g.height = 0;
        return true;
    }
    const int stride = ((g.width + 3) / 4) * 4;
    g.coverage.assign(static_cast<std::size_t>(stride) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row =
            bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                          : bm.buffer + static_cast<std::ptrdiff_t>(g.height - 1 - y) * -bm.pitch;
        std::copy(row, row + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * stride);
    }
    MakeMask(g);
    return true;
}

void Font::DrawBox(Glyph& g, char32_t codePoint, int pixelSize) {
    // Code points from U+2E80 up, where the CJK blocks begin, take a full em; others take 0.6 of
    // one.
    g.advance = std::round(pixelSize * (codePoint >= 0x2E80 ? 1.0f : 0.6f));
    if (codePoint == U' ' || codePoint == 0x3000 || codePoint < 0x20) {
        g.advance = std::round(pixelSize * (codePoint == 0x3000 ? 1.0f : 0.3f));
        return;
    }
    // At size 16, "A" advances 10 and gets a box 8 wide and 11 high, offset 1 from the pen, with
    // its bottom on the baseline because top equals height.
    g.width = std::max(2, static_cast<int>(g.advance) - std::max(1, pixelSize / 8));
    g.height = std::max(2, static_cast<int>(std::round(pixelSize * 0.7f)));
    g.left = std::max(0, pixelSize / 16);
    g.top = g.height;
    const int stride = ((g.width + 3) / 4) * 4;
    g.coverage.assign(static_cast<std::size_t>(stride) * g.height, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (y == 0 || x == 0 || y == g.height - 1 || x == g.width - 1)
                g.coverage[static_cast<std::size_t>(y) * stride + x] = 255;
    MakeMask(g);
}

}  // namespace Engine
