#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/SpriteManager.h"
#include "resources/lua/Register.h"

// SetSprite takes an image, a button or a raw image; nil reaches the image form, which logs it.
void Register_SpriteManager(Engine::Lua::Binder& b) {
    using M = SpriteManager;
    using S = const std::string&;
    b.Class<SpriteManager>("", "SpriteManager")
        .Ctor<>()
        .StaticProperty("instance", [] { return &SpriteManager::instance(); })
        .Method("Init", &SpriteManager::Init)
        .Method("GetSprite", &SpriteManager::GetSprite)
        .Method(
            "SetSprite", [](M& self, Engine::Image* image, S name) { self.SetSprite(image, name); },
            [](M& self, Engine::Button* btn, S name) { self.SetSprite(btn, name); },
            [](M& self, Engine::RawImage* raw, S name) { self.SetSprite(raw, name); });
}
