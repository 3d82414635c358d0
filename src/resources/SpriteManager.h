#pragma once

#include <memory>
#include <string>

#include "resources/SpriteCfg.h"

namespace Engine {
class Asset;
class Button;
class Image;
class RawImage;
class Sprite;
class SpriteAtlas;
}  // namespace Engine

// Sprites by name alone: the sprite table says which atlas holds a sprite, and the atlas comes from
// the resource registry by its id (loaded once, then shared).
//
// An atlas in a bundle is its description, the JSON that Engine::SpriteAtlas reads, with one more
// key naming its page image in the same folder (by default the description's own name with ".png"):
//
//   UI/Atlas/Common.json   { "page": "Common.png", "sprites": [ { "name": "coin", "rect": [...] } ] }
//   UI/Atlas/Common.png
//
// The resource table lists the description; "hollin-pack atlas" writes both files.
class SpriteManager {
public:
    static SpriteManager& instance();
    // A manager of its own (the scripts' New); it shares the registry's atlases.
    SpriteManager();

    // Loads the sprite table.
    void Init();

    // The sprite, or null: a name without a row and a row whose atlas does not load are logged, a
    // name its atlas lacks is not.
    std::shared_ptr<Engine::Sprite> GetSprite(const std::string& spriteName);

    // Puts the sprite on the image, also when there is none (which clears the image).
    void SetSprite(Engine::Image* image, const std::string& spriteName);
    // The same for the button's target image.
    void SetSprite(Engine::Button* btn, const std::string& spriteName);
    // Gives the raw image a new texture holding a copy of the sprite's pixels; without the sprite the
    // raw image keeps what it shows.
    void SetSprite(Engine::RawImage* rawImage, const std::string& spriteName);

    // How the registry makes a sprite atlas from its description asset; null (with the reason in the
    // log) when the description, its page or a rectangle is wrong.
    static std::shared_ptr<Engine::SpriteAtlas> LoadAtlas(const std::shared_ptr<Engine::Asset>& asset);
    // Teaches the resource registry LoadAtlas (done when the shared manager is made).
    static void RegisterAtlasLoader();

    SpriteCfg m_cfg;

    // Empties the shared manager's table and teaches a reset registry the atlases again (tests).
    void ResetForTests();
};
