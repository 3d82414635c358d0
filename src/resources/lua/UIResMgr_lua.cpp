#include <vector>

#include "engine/render/SpriteAtlas.h"
#include "engine/ui/Image.h"
#include "resources/UIResMgr.h"
#include "resources/lua/Register.h"

// m_atlas reads as the loaded atlases; assigning an array of asset uris loads those instead, as the
// layout's field does.
void Register_UIResMgr(Engine::Lua::Binder& b) {
    b.Class<UIResMgr>("", "UIResMgr")
        .Base<Engine::Behaviour>()
        .StaticProperty("instance", &UIResMgr::instance)
        .Method("SetImg", &UIResMgr::SetImg)
        .Property(
            "m_atlas", [](const UIResMgr& self) { return self.m_atlas; },
            [](UIResMgr& self, const std::vector<std::string>& uris) { self.SetAtlasUris(uris); });
}
