// A template as a bundle or the package brings it: any bytes either load or raise TemplateError, and
// whatever loads instantiates and is taken down again without a trace in the scene.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"

namespace {

// Each input is parsed as a template, instantiated into the active scene and destroyed, with the
// scene's object count compared before, during and after. Item, Text and Binder exist to give
// templates fields of many kinds to fill: plain values, lists and references. World must run
// before parsing, since it creates the player and registers the two components by name.
struct Item {
    std::string name;
    Engine::Ref<Engine::Object> ref;
    static void Fields(Engine::FieldTable<Item>& f) { f.Add("name", &Item::name).Add("ref", &Item::ref); }
};

struct Text : Engine::Behaviour {
    std::string text;
    int fontSize = 0;
    Engine::Color color;
    static void Fields(Engine::FieldTable<Text>& f) {
        f.Add("text", &Text::text).Add("fontSize", &Text::fontSize).Add("color", &Text::color);
    }
};

// The fields cover a list of structs that each hold a reference, references to a component, an
// object and a transform, a list of lists, and small value types, so one component exercises many
// field conversions.
struct Binder : Engine::Behaviour {
    std::vector<Item> items;
    Engine::Ref<Text> label;
    Engine::Ref<Engine::GameObject> target;
    Engine::Ref<Engine::RectTransform> area;
    std::vector<std::vector<float>> curves;
    Engine::Vector3 offset;
    Engine::Rect bounds;
    bool on = false;
    static void Fields(Engine::FieldTable<Binder>& f) {
        f.Add("items", &Binder::items)
            .Add("label", &Binder::label)
            .Add("target", &Binder::target)
            .Add("area", &Binder::area)
            .Add("curves", &Binder::curves)
            .Add("offset", &Binder::offset)
            .Add("bounds", &Binder::bounds)
            .Add("on", &Binder::on);
    }
};

// The player and the registrations are made once and shared by all inputs, so a leftover object
// would also be there for the next input.
Engine::Player& World() {
    static std::unique_ptr<Engine::Player> player = [] {
        Engine::Debug::SetConsoleOutput(false);
        auto base = std::filesystem::temp_directory_path() / "template_load_fuzz";
        std::filesystem::create_directories(base / "package");
        Engine::PlayerOptions options;
        options.packagePath = (base / "package").string();
        options.dataPath = (base / "data").string();
        auto p = std::make_unique<Engine::Player>(options);
        Engine::RegisterComponent<Text>("Text");
        Engine::RegisterComponent<Binder>("Binder");
        return p;
    }();
    return *player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine::Player& player = World();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Engine::TemplateLimits limits;
    limits.maxObjects = 500;
    std::shared_ptr<const Engine::Template> t;
    try {
        t = Engine::Template::Parse(text, "fuzz.prefab", limits);
    } catch (const Engine::TemplateError&) {
        return 0;
    }
    const std::size_t before = Engine::Scene::active()->objectCount();
    if (Engine::GameObject* root = t->Instantiate()) {
        // The template's own count must match what appeared: with 3 objects before and a template
        // of 5, the scene must hold 8.
        if (Engine::Scene::active()->objectCount() != before + t->objectCount()) __builtin_trap();
        // Destruction has to be immediate, because the count is compared again before any frame
        // has run.
        Engine::Object::DestroyImmediate(root);
    }
    // This also covers a null root: an instantiation that gives nothing must leave no partial
    // objects behind.
    if (Engine::Scene::active()->objectCount() != before) __builtin_trap();
    // One frame runs after the teardown, so work still queued for the destroyed objects would be
    // met within the same input.
    player.Step(1.0f / 30);
    return 0;
}
