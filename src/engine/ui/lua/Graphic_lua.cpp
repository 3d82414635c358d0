/*
 * Describes colours, sprites, canvases and the drawable graphics to the script binder. The
 * graphics form a chain in which Graphic gives its members to MaskableGraphic, and that one to
 * Text, Image and RawImage. Ownership differs by kind: materials and textures are shared with the
 * script's object, while an image receives a sprite object of its own. Empty values from a script
 * become null pointers, which clear the setting.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/lua/Register.h"

namespace {

// Colours cross as UnityEngine.Color values.
void RegisterColor(Engine::Lua::Binder& b) {
    using Engine::Color;
    using Engine::Lua::Owned;
    // The three factories differ in their argument count: none gives a default Color, three set
    // alpha to 1, and four set every channel. Color(1, 0.5, 0) is therefore the same as Color(1,
    // 0.5, 0, 1), and the two compare equal through __eq.
    b.Class<Color>("UnityEngine", "Color")
        .Factory([] { return Owned<Color>{new Color()}; },
                 [](float r, float g, float bl) {
                     return Owned<Color>{new Color{r, g, bl, 1}};
                 },
                 [](float r, float g, float bl, float a) {
                     return Owned<Color>{new Color{r, g, bl, a}};
                 })
        .Property("r", &Color::r, &Color::r)
        .Property("g", &Color::g, &Color::g)
        .Property("b", &Color::b, &Color::b)
        .Property("a", &Color::a, &Color::a)
        .Meta("__eq", [](const Color& x, const Color& y) { return x == y; })
        .Meta("__tostring", [](const Color& c) {
            // Ordinary colours fit easily: (1, 0.5, 0, 1) becomes "RGBA(1.000, 0.500, 0.000,
            // 1.000)", 32 characters. Huge channel values could need more than the buffer holds;
            // snprintf then cuts the text short but still ends it with a zero.
            char buf[96];
            std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(c.r),
                          static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
            return std::string(buf);
        });
}

// The sprites images show: the scripts get them from SpriteManager and hand them on.
void RegisterSprite(Engine::Lua::Binder& b) {
    using Engine::Sprite;
    // No factory is given, so scripts cannot construct a sprite through this class, and its name
    // is read-only.
    b.Class<Sprite>("UnityEngine", "Sprite")
        .Property("name", &Sprite::name)
        .Meta("__tostring", [](const Sprite& s) { return s.name() + " (UnityEngine.Sprite)"; });
}

}  // namespace

void Register_Graphic(Engine::Lua::Binder& b) {
    using namespace Engine;
    RegisterColor(b);
    RegisterSprite(b);
    // The root of everything the interface draws; its sorting order puts canvases over each other.
    b.Class<Canvas>("UnityEngine", "Canvas")
        .Base<Behaviour>()
        .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
        .Property("scaleFactor", &Canvas::scaleFactor)
        .Property("isRootCanvas", &Canvas::isRootCanvas);
    // The material setter receives a raw pointer and recovers shared ownership with
    // shared_from_this, so the material must already be held by a shared_ptr. Wrapping the pointer
    // in a new shared_ptr instead would make a second owner and free it twice.
    b.Class<Graphic>("UnityEngine.UI", "Graphic")
        .Base<Behaviour>()
        .Property("color", &Graphic::color, [](Graphic& g, const Color& c) { g.SetColor(c); })
        .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::SetRaycastTarget)
        .Property("rectTransform", &Graphic::rectTransform)
        // Shared with the graphics that draw with it; nil draws with the default effect.
        .Property("material", &Graphic::material,
                  [](Graphic& g, Material* m) { g.SetMaterial(m ? m->shared_from_this() : nullptr); });
    b.Class<MaskableGraphic>("UnityEngine.UI", "MaskableGraphic")
        .Base<Graphic>()
        .Property("maskable", &MaskableGraphic::maskable, &MaskableGraphic::SetMaskable);
    b.Class<Text>("UnityEngine.UI", "Text")
        .Base<MaskableGraphic>()
        .FastProperty<&Text::text>("text", [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
        .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText);
    b.Class<Image>("UnityEngine.UI", "Image")
        .Base<MaskableGraphic>()
        // A sprite from SpriteManager.GetSprite, or nil to clear. The image keeps its own copy of the
        // sprite's description (the texture is shared), so it shows the sprite however long the
        // script's value lives.
        .Property("sprite", &Image::sprite,
                  [](Image& i, std::optional<Sprite> s) {
                      // Nil arrives as an empty optional and becomes a null sprite. Otherwise each
                      // assignment makes a new Sprite, so two images given the same script value
                      // hold separate objects.
                      i.SetSprite(s ? std::make_shared<Sprite>(std::move(*s)) : nullptr);
                  })
        .Property(
            "type", [](const Image& i) { return static_cast<int>(i.type()); },
            [](Image& i, int t) {
                // The range is tested on the integer before the cast, so -1 throws "no image type
                // -1" and never becomes an enumerator. The upper bound relies on Filled staying
                // the last Image::Type; a type added after it would be refused here.
                if (t < 0 || t > static_cast<int>(Image::Type::Filled))
                    throw std::out_of_range("no image type " + std::to_string(t));
                i.SetType(static_cast<Image::Type>(t));
            })
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount);
    b.Class<RawImage>("UnityEngine.UI", "RawImage")
        .Base<MaskableGraphic>()
        .Property("texture", &RawImage::texture,
                  [](RawImage& r, Texture2D* t) { r.SetTexture(t ? t->shared_from_this() : nullptr); });
}
