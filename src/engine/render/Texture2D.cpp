/*
 * Pixels enter and leave here as straight RGBA and are stored premultiplied, so each read or write
 * through the accessors passes through one of two conversion functions. A PNG load checks size,
 * signature and header before decoding, then builds a texture and hands the decoded bytes to
 * SetPixels; a refusal on the way yields the fallback texture under the requested name. The pixman
 * image is a view over the pixel vector, not a second copy. The writing methods therefore change
 * what the compositor sees at once, then raise the version and call the change hook.
 */
#include "engine/render/Texture2D.h"

#include <stb_image.h>
#include <stb_image_write.h>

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

Texture2D::Texture2D(int width, int height) : m_width(width), m_height(height), m_id(NextTextureId()) {
    // The check comes before the allocation, so a negative size never turns into a huge size_t.
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        throw std::invalid_argument("Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1..8192");
    // The image below keeps this buffer's address, so the vector must not be resized or reassigned
    // to another length while the texture lives.
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    // Native 32-bit ARGB words: the format the compositor's fast paths are written for.
    m_image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, m_pixels.data(), width * 4);
    if (!m_image) throw std::runtime_error("Texture: the compositor refused an image");
}

Texture2D::~Texture2D() {
    // This runs before the members are destroyed, so the image is released while its pixel buffer
    // still exists.
    if (m_image) pixman_image_unref(m_image);
}

std::shared_ptr<Texture2D> Texture2D::Fallback() {
    auto t = std::make_shared<Texture2D>(8, 8);
    t->Fill({255, 0, 255, 255});
    t->m_fallback = true;
    t->m_name = "fallback";
    return t;
}

std::shared_ptr<Texture2D> Texture2D::LoadPNG(std::span<const std::uint8_t> bytes, std::string_view name,
                                              const ImageLimits& limits) {
    // The fallback takes the requested name but keeps its flag, so callers tell a failed load by
    // isFallback(), not by a null pointer.
    const auto fail = [&](const std::string& why) {
        Debug::LogError("Texture \"" + std::string(name) + "\": " + why + "; showing the fallback texture");
        auto t = Fallback();
        t->m_name = std::string(name);
        return t;
    };
    if (bytes.empty()) return fail("no image data");
    // The second bound protects the cast to int below, since stb_image takes its length as an int,
    // even when a caller raises maxBytes.
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return fail("the image data is " + std::to_string(bytes.size()) + " bytes, more than the limit of " +
                    std::to_string(limits.maxBytes));
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // stb_image also decodes other formats, so this test is what restricts loading to PNG. The
    // length is tested first to keep memcmp within the data.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return fail("not a PNG image");
    int w = 0, h = 0, channels = 0;
    const int len = static_cast<int>(bytes.size());
    // The header is read first so an oversized image is refused before anything is allocated for it.
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels))
        return fail(std::string("corrupt PNG (") + stbi_failure_reason() + ")");
    // Taking the smaller limit means a caller cannot raise the bound past what the constructor
    // accepts, which would throw instead of giving the fallback.
    const int maxW = std::min(limits.maxWidth, kMaxSize), maxH = std::min(limits.maxHeight, kMaxSize);
    if (w < 1 || h < 1 || w > maxW || h > maxH)
        return fail("the image is " + std::to_string(w) + "x" + std::to_string(h) + ", outside 1x1.." +
                    std::to_string(maxW) + "x" + std::to_string(maxH));
    int dw = 0, dh = 0;
    // The final 4 forces RGBA output whatever the file holds; channels receives the file's own
    // count and is not used.
    stbi_uc* decoded = stbi_load_from_memory(bytes.data(), len, &dw, &dh, &channels, 4);
    if (!decoded) return fail(std::string("corrupt PNG (") + stbi_failure_reason() + ")");
    std::shared_ptr<Texture2D> t;
    // The byte count given to SetPixels is computed from w and h, so it fits the decoded buffer
    // only if both passes agree on the size.
    if (dw == w && dh == h) {
        t = std::make_shared<Texture2D>(w, h);
        t->SetPixels({decoded, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4});
        t->m_name = std::string(name);
    }
    stbi_image_free(decoded);
    if (!t) return fail("corrupt PNG (its size changed while decoding)");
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
    std::vector<std::uint8_t> out(m_pixels.size() * 4);
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const Color32 c = StraightPixel(m_pixels[i]);
        out[i * 4] = c.r;
        out[i * 4 + 1] = c.g;
        out[i * 4 + 2] = c.b;
        out[i * 4 + 3] = c.a;
    }
    return out;
}

void Texture2D::SetPixels(std::span<const std::uint8_t> rgba) {
    // The size is checked before the first write, so a throw leaves the old pixels and version
    // intact.
    if (rgba.size() != m_pixels.size() * 4)
        throw std::invalid_argument("Texture::SetPixels: expected " + std::to_string(m_pixels.size() * 4) +
                                    " bytes, got " + std::to_string(rgba.size()));
    for (std::size_t i = 0; i < m_pixels.size(); ++i)
        m_pixels[i] = PremultipliedPixel({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]});
    MarkChanged();
    OnPixelsChanged();
}

void Texture2D::Fill(Color32 c) {
    std::fill(m_pixels.begin(), m_pixels.end(), PremultipliedPixel(c));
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
