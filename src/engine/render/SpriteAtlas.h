#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/render/Sprite.h"

namespace Engine {

class AssetBundle;

class SpriteAtlasError : public Engine::Error {
public:
    explicit SpriteAtlasError(const std::string& message) : Engine::Error("render", message) {}
};

// One image and the named sprites cut from it. The description is JSON:
//
//   { "sprites": [ { "name": "button", "rect": [x, y, width, height],
//                    "pivot": [0.5, 0.5], "border": [left, bottom, right, top] } ] }
//
// Rectangles are in pixels, y down from the image's top left; "pivot" (default the centre) and
// "border" (default none) are optional. Every fault throws SpriteAtlasError naming the atlas, the
// sprite and what is wrong; an image that does not decode is one too, since a magenta page would
// fail every rectangle anyway.
class SpriteAtlas {
public:
    static std::shared_ptr<SpriteAtlas> Load(std::span<const std::uint8_t> png, std::string_view json,
                                             std::string_view name = "atlas");
    static std::shared_ptr<SpriteAtlas> Load(std::shared_ptr<Texture2D> texture, std::string_view json,
                                             std::string_view name = "atlas");

    const std::string& name() const { return m_name; }
    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    // Null for a name the atlas does not have.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    std::vector<std::string> names() const;
    std::size_t spriteCount() const { return m_sprites.size(); }

    static constexpr std::size_t kMaxDescriptionBytes = 4u << 20;
    static constexpr std::size_t kMaxSprites = 65536;

private:
    std::string m_name;
    std::shared_ptr<Texture2D> m_texture;
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> m_sprites;
};

}  // namespace Engine
