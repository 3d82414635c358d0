#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/PixelRect.h"

namespace Engine {

class Asset;
namespace detail {
struct TextureImage;
}

// One pixel as images store it: straight (not premultiplied) alpha, 8 bits a channel.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color32&) const = default;
};

// What an image may be before it is decoded at all.
struct ImageLimits {
    std::size_t maxBytes = 64u << 20;
    int maxWidth = 8192;
    int maxHeight = 8192;
};

// RGBA8 pixels. Kept premultiplied in memory as native 32-bit ARGB words (0xAARRGGBB), because that
// is what the compositor blends fastest; every accessor speaks straight-alpha RGBA.
class Texture2D : public std::enable_shared_from_this<Texture2D> {
public:
    // Transparent black; sizes outside 1..8192 throw std::invalid_argument.
    Texture2D(int width, int height);
    virtual ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // A corrupt, unsupported or oversized image logs one error naming `name` and gives the magenta
    // fallback texture, so a broken asset shows on screen instead of vanishing.
    static std::shared_ptr<Texture2D> LoadPNG(std::span<const std::uint8_t> bytes,
                                              std::string_view name = "image",
                                              const ImageLimits& limits = {});
    static std::shared_ptr<Texture2D> Load(const Asset& asset, const ImageLimits& limits = {});
    // A fresh opaque magenta texture.
    static std::shared_ptr<Texture2D> Fallback();

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // True for the stand-in of an image that did not load.
    bool isFallback() const { return m_fallback; }

    // Out-of-range coordinates read transparent black and write nothing.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    // Straight-alpha RGBA rows, top row first; SetPixels throws std::invalid_argument on a wrong size.
    std::vector<std::uint8_t> GetPixels() const;
    void SetPixels(std::span<const std::uint8_t> rgba);
    void Fill(Color32 c);

    // What a copy does with the source's alpha: keeps it, or drops it, so each pixel becomes its colour
    // over black, fully opaque (an RGB picture of what the source shows).
    enum class CopyAlpha { Keep, Opaque };
    // Copies the pixels of `area` in `source` to this texture with their top left at (x, y), replacing
    // what was there. Parts of `area` outside `source` copy as transparent black; parts landing
    // outside this texture are dropped. `source` may be this texture.
    void CopyFrom(const Texture2D& source, const PixelRect& area, int x, int y,
                  CopyAlpha alpha = CopyAlpha::Keep);

    std::vector<std::uint8_t> EncodePNG() const;

    // The premultiplied words, row after row.
    std::uint32_t* data() { return m_pixels.get(); }
    const std::uint32_t* data() const { return m_pixels.get(); }

    // A process-unique id and a count of changes to the pixels, so caches of derived images (scaled
    // copies) know when theirs is stale.
    std::uint64_t id() const { return m_id; }
    std::uint64_t version() const { return m_version; }
    void MarkChanged() { ++m_version; }

    // Changing pixels behind the painter's back: a render texture marks them dirty.
    virtual void OnPixelsChanged() {}

    // The longest side a texture may have, and so the largest image that loads: one 8192 x 8192
    // texture is 256 MB of pixels, as much as a phone's memory allows one image, and the largest size
    // the graphics chips the game targets accept.
    static constexpr int kMaxSize = 8192;

private:
    friend struct detail::TextureImage;
    struct Unfilled {};
    // Pixels left as the allocator gives them: the decoder writes every one.
    Texture2D(int width, int height, Unfilled);
    std::size_t pixelCount() const {
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    }

    int m_width, m_height;
    std::unique_ptr<std::uint32_t[]> m_pixels;
    void* m_image = nullptr;  // pixman_image_t over m_pixels
    std::string m_name;
    bool m_fallback = false;
    std::uint64_t m_id;
    std::uint64_t m_version = 0;
};

// Conversions between straight pixels and the texture's premultiplied 0xAARRGGBB words.
std::uint32_t PremultipliedPixel(Color32 c);
Color32 StraightPixel(std::uint32_t p);

}  // namespace Engine
