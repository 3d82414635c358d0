#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Engine {

class Font;
class Sprite;
class SpriteAtlas;
class Texture2D;

// Where templates find the sprites, textures and fonts they name. Game code registers what it has
// loaded (atlases from bundles, textures, fonts); templates then name
//   a sprite as "atlas/sprite" (the atlas's registered name, a slash, the sprite's name),
//   a texture by its registered name,
//   a font by its registered name or by a font file's path ("" is the default font).
// A name that finds nothing logs one error naming it and answers null, and the graphic draws its
// fallback: a plain colour box for images, the magenta texture for raw images, boxes for a font.
class UiAssets {
public:
    static void RegisterAtlas(std::string name, std::shared_ptr<SpriteAtlas> atlas);
    static void RegisterTexture(std::string name, std::shared_ptr<Texture2D> texture);
    static void RegisterFont(std::string name, std::shared_ptr<Font> font);

    static std::shared_ptr<Sprite> FindSprite(std::string_view atlasSlashSprite);
    static std::shared_ptr<Texture2D> FindTexture(std::string_view name);
    static std::shared_ptr<Font> FindFont(std::string_view nameOrPath);

    static void Clear();
};

}  // namespace Engine
