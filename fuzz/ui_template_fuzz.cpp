// An interface template from a bundle: any bytes either fail to load with TemplateError, or make a
// canvas of controls with whatever field values they carry, which lays out, takes pointer events,
// draws a frame and goes away again without crashing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Template.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiAssets.h"

namespace {

struct World {
    std::unique_ptr<Engine::Player> player;
    std::unique_ptr<Engine::FrameRenderer> frame;
};

World& TheWorld() {
    static World world = [] {
        Engine::Debug::SetConsoleOutput(false);
        auto base = std::filesystem::temp_directory_path() / "ui_template_fuzz";
        std::filesystem::create_directories(base / "package");
        Engine::PlayerOptions options;
        options.packagePath = (base / "package").string();
        options.dataPath = (base / "data").string();
        World w;
        w.player = std::make_unique<Engine::Player>(options);
        w.frame = std::make_unique<Engine::FrameRenderer>(96, 64);
        Engine::Canvas::SetFrame(w.frame.get());
        Engine::FrameRenderer* frame = w.frame.get();
        w.player->SetRenderer([frame] { frame->Render(); });
        Engine::Ui::RegisterComponents();
        Engine::Camera::RegisterComponents();
        // Sprites with and without borders, so sliced and filled images have something to cut.
        auto page = std::make_shared<Engine::Texture2D>(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                page->SetPixel(
                    x, y, {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 128, 255});
        Engine::UiAssets::RegisterAtlas(
            "ui", Engine::SpriteAtlas::Load(page,
                                            R"({"sprites": [{"name": "frame", "rect": [0, 0, 12, 12],
                                                "border": [4, 4, 4, 4]},
                                               {"name": "dot", "rect": [12, 12, 4, 4]}]})",
                                            "ui"));
        Engine::UiAssets::RegisterTexture("page", page);
        return w;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Engine::TemplateLimits limits;
    limits.maxObjects = 300;
    std::shared_ptr<const Engine::Template> t;
    try {
        t = Engine::Template::Parse(text, "fuzz.prefab", limits);
    } catch (const Engine::TemplateError&) {
        return 0;
    }
    const std::vector<Engine::Transform*> before = Engine::Scene::active()->roots();
    t->Instantiate();
    // A press, a drag and a release over the middle of the screen, with keys typed, each a frame.
    Engine::Input::SetPointerPosition({48, 32});
    Engine::Input::PressButton(0);
    world.player->Step(1.0f / 30);
    Engine::Input::SetPointerPosition({60, 20});
    Engine::Input::AddInputString("a\b");
    world.player->Step(1.0f / 30);
    Engine::Input::ReleaseButton(0);
    world.player->Step(1.0f / 30);
    // Whatever the template (or its controls, such as an open list) put at the top goes again.
    const std::vector<Engine::Transform*> after = Engine::Scene::active()->roots();
    for (Engine::Transform* r : after) {
        if (std::find(before.begin(), before.end(), r) == before.end())
            Engine::Object::Destroy(r->gameObject());
    }
    world.player->Step(1.0f / 30);
    return 0;
}
