#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"

namespace Engine {
class Image;
class SpriteAtlas;
}  // namespace Engine

// For scenes that carry their atlases themselves: images get sprites by atlas index and sprite name.
// In templates "m_atlas" lists the atlases by uri, each loaded once through the resource registry.
class UIResMgr : public Engine::Behaviour {
public:
    // The one that started last; null when none has.
    static UIResMgr* instance();

    // The sprite `icon` of the atlas at index `atlas` on the image (cleared when the atlas lacks it).
    // Throws std::out_of_range for an index outside the list.
    void SetImg(Engine::Image* img, int atlas, const std::string& icon);

    std::vector<std::shared_ptr<Engine::SpriteAtlas>> m_atlas;

    // Loads the atlases of the uris, in order; one that does not load stays in the list as null, so
    // the indices keep their meaning (the registry logs why).
    void SetAtlasUris(const std::vector<std::string>& uris);

    static void Fields(Engine::FieldTable<UIResMgr>& f) { f.Add("m_atlas", &UIResMgr::SetAtlasUris); }

protected:
    void Start() override;
    void OnDestroy() override;
};
