// An atlas as a bundle brings it: a PNG and its JSON description. Input: two bytes of description
// length (little-endian), the description, then the image. Any bytes either load or raise
// SpriteAtlasError; whatever loads is drawn, sliced and filled into a small target.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/Debug.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SpriteAtlas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    if (size < 2) return 0;
    const std::size_t jsonSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string_view json(reinterpret_cast<const char*>(data + 2), jsonSize);
    const std::span<const std::uint8_t> png(data + 2 + jsonSize, size - 2 - jsonSize);
    Engine::ImageLimits limits;
    limits.maxWidth = limits.maxHeight = 1024;  // the fuzzer's memory, not the engine's limit
    auto texture = Engine::Texture2D::LoadPNG(png, "fuzz.png", limits);
    if (!texture || texture->width() < 1 || texture->height() < 1) __builtin_trap();
    std::shared_ptr<Engine::SpriteAtlas> atlas;
    try {
        atlas = Engine::SpriteAtlas::Load(texture, json, "fuzz");
    } catch (const Engine::SpriteAtlasError&) {
        return 0;
    }
    Engine::RenderTexture target(48, 32);
    Engine::Painter p(target);
    int drawn = 0;
    for (const std::string& name : atlas->names()) {
        auto sprite = atlas->GetSprite(name);
        if (!sprite) __builtin_trap();
        p.DrawSprite(*sprite, {-3, 2, 20, 11});
        p.DrawSlicedSprite(*sprite, {5, 1, 40, 30}, {1, 0.5f, 0.5f, 0.7f});
        p.DrawFilledSprite(*sprite, {0, 0, 48, 32}, Engine::FillMethod::Vertical,
                           Engine::FillOrigin::LeftOrBottom, 0.37f);
        if (++drawn == 8) break;
    }
    return 0;
}
