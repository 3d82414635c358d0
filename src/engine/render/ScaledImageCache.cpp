/*
 * Scales regions of textures to a requested pixel size with pixman and keeps the results for
 * reuse. A lookup goes through m_entries, whose values are iterators into m_lru; a hit moves its
 * entry to the front, a miss scales the region, inserts it at the front and evicts from the back
 * until the byte total fits. The list holds the image references, so the list, the map and m_bytes
 * have to change together.
 */
#include "engine/render/detail/ScaledImageCache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/render/Texture2D.h"

namespace Engine {

ScaledImageCache& ScaledImageCache::instance() {
    static ScaledImageCache cache;
    return cache;
}

ScaledImageCache::~ScaledImageCache() {
    Clear();
}

std::size_t ScaledImageCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = k.texture * 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(k.version);
    mix(std::bit_cast<std::uint32_t>(k.x));
    mix(std::bit_cast<std::uint32_t>(k.y));
    mix(std::bit_cast<std::uint32_t>(k.w));
    mix(std::bit_cast<std::uint32_t>(k.h));
    mix((std::uint64_t(std::uint32_t(k.width)) << 32) | std::uint32_t(k.height));
    return h;
}

void ScaledImageCache::Clear() {
    for (Entry& e : m_lru)
        pixman_image_unref(e.image);
    m_lru.clear();
    m_entries.clear();
    m_bytes = 0;
}

void ScaledImageCache::Evict() {
    while (m_bytes > kMaxBytes && !m_lru.empty()) {
        Entry& e = m_lru.back();
        m_bytes -= e.bytes;
        pixman_image_unref(e.image);
        // The key is read from the list node itself, so the map entry goes before pop_back
        // destroys that node.
        m_entries.erase(e.key);
        m_lru.pop_back();
    }
}

// The cache keeps the reference to the returned image, and a later call may evict it, so a caller
// holding on to it longer needs its own. Null means an empty or too large size, a source outside
// the texture, or a failed pixman allocation.
pixman_image_t* ScaledImageCache::Get(const Texture2D& texture, const Rect& source, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (bytes > kMaxEntryBytes) return nullptr;
    const Key key{texture.id(), texture.version(), source.x, source.y,
                  source.width, source.height,     width,    height};
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        // Splicing relinks the node without invalidating the iterator stored in the map.
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->image;
    }

    // Partly covered pixels count whole: x 2.5 with width 4 gives columns 2 up to 7, and the
    // transform below adds back the 0.5.
    const int vx = std::max(0, static_cast<int>(std::floor(source.x)));
    const int vy = std::max(0, static_cast<int>(std::floor(source.y)));
    const int vr = std::min(texture.width(), static_cast<int>(std::ceil(source.x + source.width)));
    const int vb = std::min(texture.height(), static_cast<int>(std::ceil(source.y + source.height)));
    if (vr <= vx || vb <= vy) return nullptr;
    // Sampling stays inside the region: its own edge pixels repeat instead of its neighbours'.
    auto* base =
        const_cast<std::uint32_t*>(texture.data()) + static_cast<std::size_t>(vy) * texture.width() + vx;
    pixman_image_t* view =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, vr - vx, vb - vy, base, texture.width() * 4);
    pixman_image_t* scaled = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, nullptr, 0);
    if (!view || !scaled) {
        if (view) pixman_image_unref(view);
        if (scaled) pixman_image_unref(scaled);
        return nullptr;
    }
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    // Pixman maps output to source, so 32 source pixels drawn 64 wide give a factor of 0.5.
    t.matrix[0][0] = pixman_double_to_fixed(source.width / width);
    t.matrix[0][2] = pixman_double_to_fixed(source.x - vx);
    t.matrix[1][1] = pixman_double_to_fixed(source.height / height);
    t.matrix[1][2] = pixman_double_to_fixed(source.y - vy);
    pixman_image_set_transform(view, &t);
    pixman_image_set_filter(view, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(view, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, view, nullptr, scaled, 0, 0, 0, 0, 0, 0, width, height);
    pixman_image_unref(view);

    m_lru.push_front({key, scaled, bytes});
    m_entries.emplace(key, m_lru.begin());
    m_bytes += bytes;
    Evict();
    // Eviction never drops the entry just made: it alone is at most kMaxEntryBytes.
    return scaled;
}

}  // namespace Engine
