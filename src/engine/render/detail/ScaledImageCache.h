#pragma once

// For the renderer's own code only.

#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/core/Math.h"

namespace Engine {

class Texture2D;

// Scaled copies of texture regions, most recently used kept. Bilinear scaling costs several times
// a plain blend, and interface images are drawn at the same size frame after frame, so a redraw
// blends the ready copy instead. A copy is keyed by the texture's id and version, so it is never
// used once the texture's pixels change.
class ScaledImageCache {
public:
    static ScaledImageCache& instance();
    ~ScaledImageCache();

    // The region `source` of `texture` scaled to width x height (premultiplied ARGB), or null when the
    // copy would be too large to be worth keeping. The image stays valid until the next call.
    pixman_image_t* Get(const Texture2D& texture, const Rect& source, int width, int height);
    void Clear();

    std::size_t bytes() const { return m_bytes; }
    std::size_t entries() const { return m_entries.size(); }

    static constexpr std::size_t kMaxBytes = 48u << 20;
    static constexpr std::size_t kMaxEntryBytes = 1u << 20;

private:
    struct Key {
        std::uint64_t texture, version;
        float x, y, w, h;
        int width, height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        pixman_image_t* image;
        std::size_t bytes;
    };
    void Evict();

    std::list<Entry> m_lru;  // front: most recently used
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> m_entries;
    std::size_t m_bytes = 0;
};

}  // namespace Engine
