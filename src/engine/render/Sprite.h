#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Texture2D.h"

namespace Engine {

// Widths of the nine-slice edges, in texture pixels.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
    constexpr bool operator==(const SpriteBorder&) const = default;
    constexpr bool any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

// A region of a texture (pixels, y down from its top left), with the pivot (0..1 of the region, y up
// as layouts use it) and the nine-slice border.
class Sprite {
public:
    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
           SpriteBorder border = {}, std::string name = {});
    // The whole texture.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture2D> texture);

    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    const Rect& rect() const { return m_rect; }
    Vector2 pivot() const { return m_pivot; }
    const SpriteBorder& border() const { return m_border; }
    const std::string& name() const { return m_name; }

private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    Vector2 m_pivot;
    SpriteBorder m_border;
    std::string m_name;
};

}  // namespace Engine
