#include "engine/render/Texture2D.h"

#include <pixman.h>
#include <png.h>
#include <stb_image_write.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/assets/Asset.h"
#include "engine/core/Debug.h"

namespace Engine {

namespace {

// Scales one 0..255 value by another, rounding to nearest: 100 * 130 gives 13127 / 255 = 51, where
// plain truncation would give 50.
std::uint8_t Mul255(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

}  // namespace

// Full alpha leaves the channels exact, but low alpha loses colour for good: red 100 at alpha 1 is
// stored as 0 and reads back as 0.
std::uint32_t PremultipliedPixel(Color32 c) {
    return (std::uint32_t(c.a) << 24) | (std::uint32_t(Mul255(c.r, c.a)) << 16) |
           (std::uint32_t(Mul255(c.g, c.a)) << 8) | Mul255(c.b, c.a);
}

Color32 StraightPixel(std::uint32_t p) {
    const unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a == 0) return {0, 0, 0, 0};
    if (a == 255) return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    // Undoes the multiplication with rounding: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap matters for words written through data(), where a channel can exceed its alpha
    // and the quotient would overflow a byte.
    const auto un = [a](unsigned v) {
        return static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a));
    };
    return {un(r), un(g), un(b), std::uint8_t(a)};
}

namespace {

// Ids start at 1 and are not reused, so a new texture that lands at a freed one's address still
// has a different id.
std::uint64_t NextTextureId() {
    static std::uint64_t last = 0;
    return ++last;
}

}  // namespace

Texture2D::Texture2D(int width, int height) : Texture2D(width, height, Unfilled{}) {
    std::fill_n(m_pixels.get(), pixelCount(), 0u);
}

Texture2D::Texture2D(int width, int height, Unfilled)
    : m_width(width), m_height(height), m_id(NextTextureId()) {
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        throw std::invalid_argument("Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1..8192");
    m_pixels = std::make_unique_for_overwrite<std::uint32_t[]>(pixelCount());
    // Native 32-bit ARGB words: the format the compositor's fast paths are written for.
    m_image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, m_pixels.get(), width * 4);
    if (!m_image) throw std::runtime_error("Texture: the compositor refused an image");
}

Texture2D::~Texture2D() {
    if (m_image) pixman_image_unref(static_cast<pixman_image_t*>(m_image));
}

std::shared_ptr<Texture2D> Texture2D::Fallback() {
    auto t = std::make_shared<Texture2D>(8, 8);
    t->Fill({255, 0, 255, 255});
    t->m_fallback = true;
    t->m_name = "fallback";
    return t;
}

namespace {

// The PNG being decoded, and libpng's reason when it gives up.
struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char error[200];
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->size - in->at) png_error(png, "the data ends early");
    std::memcpy(out, in->data + in->at, count);
    in->at += count;
}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->error, sizeof in->error, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng leaves these two by longjmp on an error, so they hold no object with a destructor.
bool PngReadHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// Every image type becomes 8-bit RGBA rows, as the texture takes them: palettes and grey expanded,
// transparency keys turned into alpha, 16-bit channels cut to their high byte, opaque images given
// an opaque alpha. No gamma is applied: the bytes are the image's own.
bool PngReadRgbaRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    const png_byte type = png_get_color_type(png, info);
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (keyed) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !keyed) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(png_get_image_width(png, info)) * 4)
        png_error(png, "an unexpected pixel layout");
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::LoadPNG(std::span<const std::uint8_t> bytes, std::string_view name,
                                              const ImageLimits& limits) {
    const auto fail = [&](const std::string& why) {
        Debug::LogError("Texture \"" + std::string(name) + "\": " + why + "; showing the fallback texture");
        auto t = Fallback();
        t->m_name = std::string(name);
        return t;
    };
    if (bytes.empty()) return fail("no image data");
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return fail("the image data is " + std::to_string(bytes.size()) + " bytes, more than the limit of " +
                    std::to_string(limits.maxBytes));
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return fail("not a PNG image");
    // The size from the header chunk, which a PNG must start with, is checked before anything else
    // is read or allocated: a header alone is enough to be refused.
    const int maxW = std::min(limits.maxWidth, kMaxSize), maxH = std::min(limits.maxHeight, kMaxSize);
    const auto tooLarge = [&](std::uint64_t w, std::uint64_t h) {
        return fail("PNG of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than the " +
                    std::to_string(maxW) + "x" + std::to_string(maxH) + " limit");
    };
    const auto be32 = [&](std::size_t at) {
        return std::uint64_t(bytes[at]) << 24 | std::uint64_t(bytes[at + 1]) << 16 |
               std::uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    if (bytes.size() >= 24 && be32(8) == 13 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0 &&
        (be32(16) > static_cast<std::uint64_t>(maxW) || be32(20) > static_cast<std::uint64_t>(maxH)))
        return tooLarge(be32(16), be32(20));

    // libpng decodes a row at a time straight into the texture's own pixels: the image is in memory
    // once, where a whole-image decoder holds the inflated data and its own copy of the pixels too.
    PngInput input{bytes.data(), bytes.size(), 0, {}};
    const auto corrupt = [&] { return fail(std::string("corrupt PNG (") + input.error + ")"); };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, PngError, PngWarning);
    if (!png) return fail("the PNG decoder cannot start");
    png_infop info = png_create_info_struct(png);
    struct Release {
        png_structp& png;
        png_infop& info;
        ~Release() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    } release{png, info};
    if (!info) return fail("the PNG decoder cannot start");
    png_set_read_fn(png, &input, PngRead);
    // Sizes are the check's above and below, which name the size and the limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    if (!PngReadHeader(png, info)) return corrupt();
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w < 1 || h < 1 || w > static_cast<png_uint_32>(maxW) || h > static_cast<png_uint_32>(maxH))
        return tooLarge(w, h);
    std::shared_ptr<Texture2D> t(new Texture2D(static_cast<int>(w), static_cast<int>(h), Unfilled{}));
    auto* bytesOut = reinterpret_cast<png_bytep>(t->m_pixels.get());
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = bytesOut + static_cast<std::size_t>(y) * w * 4;
    if (!PngReadRgbaRows(png, info, rows.data())) return corrupt();
    // Each pixel's four RGBA bytes become its premultiplied word in the same place.
    for (std::size_t i = 0, n = t->pixelCount(); i < n; ++i) {
        const png_bytep p = bytesOut + i * 4;
        t->m_pixels[i] = PremultipliedPixel({p[0], p[1], p[2], p[3]});
    }
    t->m_name = std::string(name);
    return t;
}

std::shared_ptr<Texture2D> Texture2D::Load(const Asset& asset, const ImageLimits& limits) {
    return LoadPNG(asset.bytes(), asset.name(), limits);
}

Color32 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
    return StraightPixel(m_pixels[static_cast<std::size_t>(y) * m_width + x]);
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<std::size_t>(y) * m_width + x] = PremultipliedPixel(c);
    // The version rises before the hook runs, so an override already sees the new number. This
    // happens on each call, which makes SetPixels the cheaper way to change many pixels.
    MarkChanged();
    OnPixelsChanged();
}

std::vector<std::uint8_t> Texture2D::GetPixels() const {
    std::vector<std::uint8_t> out(pixelCount() * 4);
    for (std::size_t i = 0; i < pixelCount(); ++i) {
        const Color32 c = StraightPixel(m_pixels[i]);
        out[i * 4] = c.r;
        out[i * 4 + 1] = c.g;
        out[i * 4 + 2] = c.b;
        out[i * 4 + 3] = c.a;
    }
    return out;
}

void Texture2D::SetPixels(std::span<const std::uint8_t> rgba) {
    if (rgba.size() != pixelCount() * 4)
        throw std::invalid_argument("Texture::SetPixels: expected " + std::to_string(pixelCount() * 4) +
                                    " bytes, got " + std::to_string(rgba.size()));
    for (std::size_t i = 0; i < pixelCount(); ++i)
        m_pixels[i] = PremultipliedPixel({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
    MarkChanged();
    OnPixelsChanged();
}

void Texture2D::Fill(Color32 c) {
    std::fill_n(m_pixels.get(), pixelCount(), PremultipliedPixel(c));
    MarkChanged();
    OnPixelsChanged();
}

void Texture2D::CopyFrom(const Texture2D& source, const PixelRect& area, int x, int y, CopyAlpha alpha) {
    const PixelRect dst = PixelRect{x, y, area.width, area.height}.Intersect({0, 0, m_width, m_height});
    if (dst.empty()) return;
    // Where the first copied pixel comes from; 64 bits, since `area` and (x, y) may be far apart.
    const long long sx0 = static_cast<long long>(area.x) + (dst.x - static_cast<long long>(x));
    const long long sy0 = static_cast<long long>(area.y) + (dst.y - static_cast<long long>(y));
    // The columns of each row that read inside the source; the others read transparent black.
    const int lo = static_cast<int>(std::clamp<long long>(-sx0, 0, dst.width));
    const int hi = static_cast<int>(std::clamp<long long>(source.m_width - sx0, lo, dst.width));
    const std::uint32_t set = alpha == CopyAlpha::Opaque ? 0xff000000u : 0u;

    // A copy within one texture may overlap itself: it writes what the pixels were before it began.
    std::vector<std::uint32_t> rows;
    const bool same = &source == this;
    if (same) rows.assign(static_cast<std::size_t>(dst.width) * dst.height, 0u);

    for (int r = 0; r < dst.height; ++r) {
        std::uint32_t* out = same ? rows.data() + static_cast<std::size_t>(r) * dst.width
                                  : m_pixels.get() + static_cast<std::size_t>(dst.y + r) * m_width + dst.x;
        const long long sy = sy0 + r;
        if (sy < 0 || sy >= source.m_height || lo == hi) {
            std::fill_n(out, dst.width, 0u);
            continue;
        }
        const std::uint32_t* in = source.m_pixels.get() + static_cast<std::size_t>(sy) * source.m_width +
                                  static_cast<std::size_t>(sx0 + lo);
        std::fill_n(out, lo, 0u);
        std::transform(in, in + (hi - lo), out + lo, [set](std::uint32_t p) { return p | set; });
        std::fill_n(out + hi, dst.width - hi, 0u);
    }
    if (same) {
        for (int r = 0; r < dst.height; ++r)
            std::copy_n(rows.data() + static_cast<std::size_t>(r) * dst.width, dst.width,
                        m_pixels.get() + static_cast<std::size_t>(dst.y + r) * m_width + dst.x);
    }
    MarkChanged();
    OnPixelsChanged();
}

std::vector<std::uint8_t> Texture2D::EncodePNG() const {
    const std::vector<std::uint8_t> rgba = GetPixels();
    std::vector<std::uint8_t> out;
    // The callback must be a plain function pointer, so the lambda captures nothing and gets the
    // output vector through context. It appends, so output arriving in several pieces is joined in
    // order.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(context);
            const auto* p = static_cast<const std::uint8_t*>(data);
            o->insert(o->end(), p, p + size);
        },
        &out, m_width, m_height, 4, rgba.data(), m_width * 4);
    // A failed encode delivers no bytes, so empty output is the sign of failure.
    if (out.empty()) throw std::runtime_error("Texture \"" + m_name + "\": PNG encoding failed");
    return out;
}

}  // namespace Engine
