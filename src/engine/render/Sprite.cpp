/*
 * Checks a texture region and its nine-slice border once, at construction, and throws
 * std::invalid_argument when they do not fit; FromTexture goes through the same constructor.
 */
#include "engine/render/Sprite.h"

#include <stdexcept>

namespace Engine {

Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, SpriteBorder border,
               std::string name)
    : m_texture(std::move(texture)), m_rect(rect), m_pivot(pivot), m_border(border), m_name(std::move(name)) {
    // The parameters have been moved from, so the checks read m_texture and m_name instead.
    if (!m_texture) throw std::invalid_argument("Sprite \"" + m_name + "\": no texture");
    // The negated comparison also refuses NaN, which a plain <= 0 test would let through.
    if (!(rect.width > 0) || !(rect.height > 0))
        throw std::invalid_argument("Sprite \"" + m_name + "\": the rectangle must have a positive size");
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > m_texture->width() ||
        rect.y + rect.height > m_texture->height())
        throw std::invalid_argument("Sprite \"" + m_name + "\": the rectangle lies outside its texture");
    // Opposite borders may meet but not overlap: 30 + 30 fits a width of 60, 31 + 30 does not.
    if (border.left < 0 || border.right < 0 || border.top < 0 || border.bottom < 0 ||
        border.left + border.right > rect.width || border.top + border.bottom > rect.height)
        throw std::invalid_argument("Sprite \"" + m_name + "\": the border does not fit the rectangle");
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture2D> texture) {
    if (!texture) throw std::invalid_argument("Sprite: no texture");
    const Rect r{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    // Size and name are taken before the move below empties the pointer.
    std::string name = texture->name();
    return std::make_shared<Sprite>(std::move(texture), r, Vector2{0.5f, 0.5f}, SpriteBorder{},
                                    std::move(name));
}

}  // namespace Engine
