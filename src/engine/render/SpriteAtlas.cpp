/*
 * Builds an atlas from an image and a JSON description, checking the description field by field
 * before any sprite is made from it. The PNG overload only decodes the image and hands over to the
 * texture overload, which does the rest. Loading is all or nothing: the first fault throws through
 * Fail and the half-built atlas is released. All sprites share the one texture, and lookups
 * afterwards only read the name map.
 */
#include "engine/render/SpriteAtlas.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/core/Debug.h"

namespace Engine {

namespace {

// Marked noreturn because callers carry on after a failed check as if the value were good.
[[noreturn]] void Fail(std::string_view atlas, const std::string& what) {
    throw SpriteAtlasError("Sprite atlas \"" + std::string(atlas) + "\": " + what);
}

// Reads an array of exactly `count` numbers; `where` names the sprite and field for the error
// text.
std::vector<float> Numbers(const nlohmann::json& v, std::size_t count, std::string_view atlas,
                           const std::string& where) {
    if (!v.is_array() || v.size() != count)
        Fail(atlas, where + ": expected an array of " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (const auto& n : v) {
        if (!n.is_number())
            Fail(atlas, where + ": expected an array of " + std::to_string(count) + " numbers");
        const double d = n.get<double>();
        // The bound of 1e7 lies below 2^24, so whole pixel values convert to float exactly.
        if (!std::isfinite(d) || std::fabs(d) > 1e7) Fail(atlas, where + ": a number is out of range");
        out.push_back(static_cast<float>(d));
    }
    return out;
}

}  // namespace

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(std::span<const std::uint8_t> png, std::string_view json,
                                               std::string_view name) {
    auto texture = Texture2D::LoadPNG(png, name);
    // A failed decode shows up as a fallback texture, which must be caught here, before its size
    // is used to judge the rectangles.
    if (texture->isFallback()) Fail(name, "the image does not load");
    return Load(std::move(texture), json, name);
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(std::shared_ptr<Texture2D> texture, std::string_view json,
                                               std::string_view name) {
    if (!texture) Fail(name, "no texture");
    // Tested before parsing, so an oversized description costs no parse.
    if (json.size() > kMaxDescriptionBytes) Fail(name, "the description is larger than 4 MiB");
    // With exceptions turned off, a syntax error comes back as a discarded value and can be
    // reported as a SpriteAtlasError.
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) Fail(name, "the description is not valid JSON");
    // The order matters: operator[] on a const object requires the key to exist, so contains has
    // to come first.
    if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array())
        Fail(name, "expected an object with a \"sprites\" array");
    const auto& list = doc["sprites"];
    if (list.size() > kMaxSprites) Fail(name, "more than 65536 sprites");
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->m_name = std::string(name);
    atlas->m_texture = texture;
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& s = list[i];
        // The index identifies the entry until its name is known to be usable; after that both
        // appear in messages.
        std::string where = "sprite " + std::to_string(i);
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() ||
            s["name"].get<std::string>().empty())
            Fail(name, where + ": expected an object with a non-empty \"name\"");
        const std::string spriteName = s["name"].get<std::string>();
        where += " \"" + spriteName + "\"";
        if (!s.contains("rect")) Fail(name, where + ": no \"rect\"");
        const auto r = Numbers(s["rect"], 4, name, where + " rect");
        // These limits match those of the Sprite constructor. Checking them first turns a fault
        // into a SpriteAtlasError that names the entry, instead of a std::invalid_argument.
        if (r[2] <= 0 || r[3] <= 0) Fail(name, where + ": the rectangle's width and height must be positive");
        if (r[0] < 0 || r[1] < 0 || r[0] + r[2] > tw || r[1] + r[3] > th)
            Fail(name, where + ": the rectangle lies outside the " + std::to_string(texture->width()) + "x" +
                           std::to_string(texture->height()) + " image");
        Vector2 pivot{0.5f, 0.5f};
        if (s.contains("pivot")) {
            const auto p = Numbers(s["pivot"], 2, name, where + " pivot");
            pivot = {p[0], p[1]};
        }
        SpriteBorder border;
        if (s.contains("border")) {
            const auto b = Numbers(s["border"], 4, name, where + " border");
            // The order is left, bottom, right, top, so indexes 0 and 2 share the width and 1 and
            // 3 the height.
            border = {b[0], b[1], b[2], b[3]};
            if (b[0] < 0 || b[1] < 0 || b[2] < 0 || b[3] < 0 || b[0] + b[2] > r[2] || b[1] + b[3] > r[3])
                Fail(name, where + ": the border does not fit the rectangle");
        }
        // emplace would silently keep the first sprite of that name, so a repeat is refused
        // beforehand.
        if (atlas->m_sprites.count(spriteName)) Fail(name, where + ": the name is used twice");
        atlas->m_sprites.emplace(spriteName, std::make_shared<Sprite>(texture, Rect{r[0], r[1], r[2], r[3]},
                                                                      pivot, border, spriteName));
    }
    return atlas;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    auto it = m_sprites.find(name);
    return it == m_sprites.end() ? nullptr : it->second;
}

std::vector<std::string> SpriteAtlas::names() const {
    std::vector<std::string> out;
    // Names come out in the map's sorted order, not in the order of the description.
    for (const auto& [n, s] : m_sprites)
        out.push_back(n);
    return out;
}

}  // namespace Engine
