/*
 * Keeps the component that started last in one shared reference and puts sprites from a
 * component's own atlas list on images. SetAtlasUris fills the list that SetImg indexes.
 */
#include "resources/UIResMgr.h"

#include <stdexcept>

#include "engine/render/SpriteAtlas.h"
#include "engine/ui/Image.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"

namespace {
Engine::Ref<UIResMgr>& Current() {
    static Engine::Ref<UIResMgr> current;
    return current;
}
}  // namespace

UIResMgr* UIResMgr::instance() {
    return Current().get();
}

void UIResMgr::Start() {
    Current() = this;
}

void UIResMgr::OnDestroy() {
    // A newer component may have taken the slot since; destroying an older one must leave it
    // there.
    if (Current().get() == this) Current() = nullptr;
}

void UIResMgr::SetAtlasUris(const std::vector<std::string>& uris) {
    SpriteManager::instance();  // the registry knows atlases once the shared manager exists
    m_atlas.clear();
    for (const std::string& uri : uris)
        m_atlas.push_back(ResourceManager::instance().Instantiate<Engine::SpriteAtlas>(uri));
}

void UIResMgr::SetImg(Engine::Image* img, int atlas, const std::string& icon) {
    if (atlas < 0 || static_cast<std::size_t>(atlas) >= m_atlas.size())
        throw std::out_of_range("UIResMgr SetImg: atlas index " + std::to_string(atlas) + " is outside the " +
                                std::to_string(m_atlas.size()) + " atlases");
    const std::shared_ptr<Engine::SpriteAtlas>& a = m_atlas[static_cast<std::size_t>(atlas)];
    // The index is checked first, so a bad index together with a null image throws
    // std::out_of_range.
    if (!img) throw std::invalid_argument("UIResMgr SetImg: no image");
    // An entry whose atlas did not load clears the image.
    img->SetSprite(a ? a->GetSprite(icon) : nullptr);
}
