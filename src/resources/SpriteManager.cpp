/*
 * Turns a sprite's name into a sprite and puts it on UI elements. GetSprite finds the name's row
 * in the table, asks ResourceManager for the atlas with that row's id and takes the sprite out of
 * it; the SetSprite forms build on this. For an atlas it does not hold yet, ResourceManager calls
 * back into LoadAtlas, so the loader must be registered before the first request. Names resolve
 * only after Init has loaded the table.
 */
#include "resources/SpriteManager.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "engine/assets/Asset.h"
#include "engine/core/Services.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/GameLogger.h"

namespace {

// Bundles store an asset of uri U under this prefix + U.
constexpr std::string_view kAssetPrefix = "Assets/GameRes/";

// "Assets/GameRes/UI/Atlas/Common.json" becomes "UI/Atlas/Common.json"; a name without the prefix
// comes back unchanged.
std::string UriOf(const std::string& innerName) {
    return innerName.starts_with(kAssetPrefix) ? innerName.substr(kAssetPrefix.size()) : innerName;
}

// The page's file name: the description's "page", else the description's own name with ".png". Only
// a plain name in the description's folder is taken, so a description cannot reach into other bundles.
std::string PageOf(const nlohmann::json& doc, const std::string& uri) {
    // The key is tested first because operator[] on a const json must not be used with a missing
    // key. The description may also be valid JSON without being an object; then the default name
    // applies.
    if (doc.is_object() && doc.contains("page")) {
        const nlohmann::json& page = doc["page"];
        if (!page.is_string())
            throw Engine::SpriteAtlasError("Sprite atlas \"" + uri + "\": \"page\" is not a string");
        const std::string name = page.get<std::string>();
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos)
            throw Engine::SpriteAtlasError("Sprite atlas \"" + uri + "\": the page \"" + name +
                                           "\" is not a file name beside the description");
        return name;
    }
    const std::size_t slash = uri.rfind('/');
    std::string leaf = slash == std::string::npos ? uri : uri.substr(slash + 1);
    const std::size_t dot = leaf.rfind('.');
    // Only the last extension goes: "Common.v2.json" gives "Common.v2.png". A dot at the very
    // start is kept, so ".json" gives ".json.png" and the name is never left empty by the cut.
    if (dot != std::string::npos && dot > 0) leaf.resize(dot);
    return leaf + ".png";
}

}  // namespace

// The resource registry knows atlases while the manager exists: a reset of the world drops both, and
// the next manager teaches the registry again.
SpriteManager& SpriteManager::instance() {
    // Registration belongs to the creation alone: registering a loader makes ResourceManager
    // forget the atlases it shares, so doing it on every call would load them again and again.
    if (SpriteManager* made = Engine::Services::Find<SpriteManager>()) return *made;
    SpriteManager& manager = Engine::Services::Get<SpriteManager>();
    RegisterAtlasLoader();
    return manager;
}

SpriteManager::SpriteManager() = default;

void SpriteManager::Init() {
    m_cfg.Init();
}

void SpriteManager::RegisterAtlasLoader() {
    ResourceManager::instance().RegisterLoader<Engine::SpriteAtlas>(&SpriteManager::LoadAtlas);
}

std::shared_ptr<Engine::SpriteAtlas> SpriteManager::LoadAtlas(const std::shared_ptr<Engine::Asset>& asset) {
    if (!asset) return nullptr;
    const std::string uri = UriOf(asset->name());
    try {
        // The size is checked before parsing, so an oversized description costs no JSON document.
        if (asset->bytes().size() > Engine::SpriteAtlas::kMaxDescriptionBytes)
            throw Engine::SpriteAtlasError("Sprite atlas \"" + uri +
                                           "\": the description is larger than 4 MiB");
        // The last argument turns exceptions off: broken text gives a discarded value, which the
        // next check turns into an error naming the atlas.
        const nlohmann::json doc = nlohmann::json::parse(asset->text(), nullptr, false);
        if (doc.is_discarded())
            throw Engine::SpriteAtlasError("Sprite atlas \"" + uri + "\": the description is not valid JSON");
        const std::size_t slash = uri.rfind('/');
        // The folder keeps its slash: "UI/Atlas/" and "Common.png" make "UI/Atlas/Common.png". For
        // a uri without a folder the page has none either, so it names no bundle and ends in the
        // error below.
        const std::string pageUri =
            (slash == std::string::npos ? "" : uri.substr(0, slash + 1)) + PageOf(doc, uri);
        // The page takes the usual asset route, so a single-asset file in the update folder can
        // replace it independently of the description.
        const std::shared_ptr<Engine::Asset> page = AssetBundleMgr::instance().LoadAsset(pageUri);
        if (!page)
            throw Engine::SpriteAtlasError(
                "Sprite atlas \"" + uri + "\": its page " + pageUri +
                " is not in the bundle: " + AssetBundleMgr::instance().WhyNotFound(pageUri));
        return Engine::SpriteAtlas::Load(page->bytes(), asset->text(), uri);
    } catch (const Engine::SpriteAtlasError& e) {
        // Only atlas errors stop here; any other exception, such as std::bad_alloc, passes on to
        // the caller.
        GameLogger::LogError(e.what());
        return nullptr;
    }
}

std::shared_ptr<Engine::Sprite> SpriteManager::GetSprite(const std::string& spriteName) {
    // The table belongs to this manager, so one made with the constructor needs its own Init even
    // when the shared manager has been loaded.
    const SpriteCfgItem* cfgItem = m_cfg.GetCfg(spriteName);
    if (!cfgItem) {
        GameLogger::LogError("SpriteManager GetSprite Error, null == cfgItem, name: " + spriteName);
        return nullptr;
    }
    instance();  // the registry knows atlases once the shared manager exists
    // The registry keeps an atlas that loaded, so other sprites of it need no second load. A
    // failed one is not kept: each further request tries, and logs, again.
    const std::shared_ptr<Engine::SpriteAtlas> atlas =
        ResourceManager::instance().Instantiate<Engine::SpriteAtlas>(cfgItem->resId);
    if (!atlas) {
        GameLogger::LogError("SpriteManager GetSprite Error, null == atlas, name: " + spriteName);
        return nullptr;
    }
    return atlas->GetSprite(spriteName);
}

void SpriteManager::SetSprite(Engine::Image* image, const std::string& spriteName) {
    // The lookup comes before the image check, so an unknown name is logged even when there is no
    // image.
    std::shared_ptr<Engine::Sprite> sprite = GetSprite(spriteName);
    if (!image) {
        GameLogger::LogError("SpriteManager SetSprite Error, null == image, name: " + spriteName);
        return;
    }
    image->SetSprite(std::move(sprite));
}

void SpriteManager::SetSprite(Engine::Button* btn, const std::string& spriteName) {
    // A null button, a button without a target graphic and a target that is not an Image all end
    // up as null here, since dynamic_cast passes null through.
    Engine::Image* image = btn ? dynamic_cast<Engine::Image*>(btn->targetGraphic().get()) : nullptr;
    if (!image) {
        GameLogger::LogError("SpriteManager SetSprite Error, the button has no target image, name: " +
                             spriteName);
        return;
    }
    SetSprite(image, spriteName);
}

void SpriteManager::SetSprite(Engine::RawImage* rawImage, const std::string& spriteName) {
    const std::shared_ptr<Engine::Sprite> sprite = GetSprite(spriteName);
    if (!sprite || !rawImage) return;
    const Engine::Rect& r = sprite->rect();
    // The casts drop fractions: a width of 31.9 copies 31 pixels, and one of 0.5 becomes 0 and is
    // refused below.
    const int width = static_cast<int>(r.width), height = static_cast<int>(r.height);
    if (width < 1 || height < 1) {
        GameLogger::LogError("SpriteManager SetSprite Error, the sprite is smaller than a pixel, name: " +
                             spriteName);
        return;
    }
    // The texture has the size of the sprite, not of the page: a 16 by 16 sprite at (64, 32) gives
    // a 16 by 16 texture. Each call makes another one.
    auto texture = std::make_shared<Engine::Texture2D>(width, height);
    texture->SetName(spriteName);
    texture->CopyFrom(*sprite->texture(), {static_cast<int>(r.x), static_cast<int>(r.y), width, height}, 0,
                      0);
    rawImage->SetTexture(std::move(texture));
}

void SpriteManager::ResetForTests() {
    m_cfg = SpriteCfg();
    // A registry reset drops its loaders, and instance() does not register again while the manager
    // exists. Reset the registry first and this manager after it, or the atlases stay unknown.
    RegisterAtlasLoader();
}
