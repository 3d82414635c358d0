/*
 * Maps names to shared atlases, textures and fonts in one program-wide store. The Register calls
 * fill it and the Find calls look names up. A miss gives null for a sprite and a fallback for a
 * texture, both with an error logged, while an unknown font name is tried as a file path. An entry
 * registered as null counts as a miss.
 */
#include "engine/ui/UiAssets.h"

#include <map>

#include "engine/core/Debug.h"
#include "engine/render/Font.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture2D.h"

namespace Engine {

namespace {
// std::less<> lets find take a string_view without building a std::string for each lookup.
struct Store {
    std::map<std::string, std::shared_ptr<SpriteAtlas>, std::less<>> atlases;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures;
    std::map<std::string, std::shared_ptr<Font>, std::less<>> fonts;
};
Store& Assets() {
    static Store store;
    return store;
}
}  // namespace

void UiAssets::RegisterAtlas(std::string name, std::shared_ptr<SpriteAtlas> atlas) {
    // A name registered again replaces its entry; whoever still holds the old atlas keeps it
    // alive.
    Assets().atlases[std::move(name)] = std::move(atlas);
}

void UiAssets::RegisterTexture(std::string name, std::shared_ptr<Texture2D> texture) {
    Assets().textures[std::move(name)] = std::move(texture);
}

void UiAssets::RegisterFont(std::string name, std::shared_ptr<Font> font) {
    Assets().fonts[std::move(name)] = std::move(font);
}

std::shared_ptr<Sprite> UiAssets::FindSprite(std::string_view atlasSlashSprite) {
    // The last slash splits the name: "ui/icons/star" is sprite "star" of atlas "ui/icons", so a
    // sprite's own name cannot contain a slash.
    const std::size_t slash = atlasSlashSprite.rfind('/');
    if (slash != std::string_view::npos) {
        auto it = Assets().atlases.find(atlasSlashSprite.substr(0, slash));
        if (it != Assets().atlases.end() && it->second) {
            if (auto sprite = it->second->GetSprite(atlasSlashSprite.substr(slash + 1))) return sprite;
        }
    }
    Debug::LogError("No sprite \"" + std::string(atlasSlashSprite) +
                    "\" (give \"atlas/sprite\" of a registered atlas): drawing a plain box");
    return nullptr;
}

std::shared_ptr<Texture2D> UiAssets::FindTexture(std::string_view name) {
    auto it = Assets().textures.find(name);
    if (it != Assets().textures.end() && it->second) return it->second;
    Debug::LogError("No texture \"" + std::string(name) +
                    "\" is registered: drawing the missing-image texture");
    return Texture2D::Fallback();
}

std::shared_ptr<Font> UiAssets::FindFont(std::string_view nameOrPath) {
    if (nameOrPath.empty()) return Font::Default();
    auto it = Assets().fonts.find(nameOrPath);
    if (it != Assets().fonts.end() && it->second) return it->second;
    // A path that does not load logs once and gives a font of boxes; keep it so it logs only once.
    auto font = Font::Load(std::string(nameOrPath));
    Assets().fonts[std::string(nameOrPath)] = font;
    return font;
}

void UiAssets::Clear() {
    // This also forgets the fonts kept by path, so the next FindFont loads them again.
    Assets() = Store{};
}

}  // namespace Engine
