// Instantiating a 200-object template against building the same tree by hand with the engine's
// own calls: the template's price is reading its values from the compiled form and wiring references.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRatios.h"
#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/RectTransform.h"
#include "support/TempDir.h"

namespace {

// Builds the same tree of 200 objects in two ways, from a parsed template and through direct
// engine calls, and compares the times. MakeTemplate and BuildByHand must describe the same names,
// values, components and references, or the ratio compares different work. World supplies the
// player and the registered component types, so each benchmark creates it before it parses or
// builds anything. Tearing a tree down is kept out of the measured time on both sides.
constexpr int kGroups = 19;
constexpr int kLeaves = 9;  // 1 root + 19 groups + 19 * 9 leaves + 9 binder targets = 200 objects

// The names given in Fields are the keys that MakeTemplate writes, so the two must change
// together.
struct Label : Engine::Behaviour {
    std::string text;
    int fontSize = 0;
    Engine::Color color;
    // Uses a field in a way the compiler cannot remove, so Awake keeps a small real cost on both
    // sides.
    void Awake() override { benchmark::DoNotOptimize(fontSize); }
    static void Fields(Engine::FieldTable<Label>& f) {
        f.Add("text", &Label::text).Add("fontSize", &Label::fontSize).Add("color", &Label::color);
    }
};

// A plain value type, not a component: it describes one element of Binder's list, with a reference
// to be wired to another object.
struct Item {
    std::string name;
    Engine::Ref<Engine::Object> ref;
    static void Fields(Engine::FieldTable<Item>& f) { f.Add("name", &Item::name).Add("ref", &Item::ref); }
};

struct Binder : Engine::Behaviour {
    std::vector<Item> items;
    static void Fields(Engine::FieldTable<Binder>& f) { f.Add("items", &Binder::items); }
};

// Used by both builders so that the label strings are identical: group 2, leaf 5 gives "Label
// 2.5".
std::string LabelText(int g, int l) {
    return "Label " + std::to_string(g) + "." + std::to_string(l);
}

// Assembles the JSON from the inside out: the leaves of a group, then the group, and finally the
// root around all groups and targets.
std::string MakeTemplate() {
    std::string groups, items;
    for (int g = 0; g < kGroups; ++g) {
        std::string leaves;
        for (int l = 0; l < kLeaves; ++l) {
            // The separator goes before every element but the first, since JSON allows no trailing
            // comma.
            if (l) leaves += ",";
            leaves += R"({"name": "L)" + std::to_string(l) + R"(", "rect": {"anchoredPosition": [)" +
                      std::to_string(l * 10) +
                      R"(, 0], "sizeDelta": [40, 20]}, "components": [{"type": "Label", "text": ")" +
                      LabelText(g, l) + R"(", "fontSize": 18, "color": [1, 1, 1]}]})";
        }
        if (g) groups += ",";
        groups += R"({"name": "G)" + std::to_string(g) +
                  R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]}, "children": [)" + leaves + "]}";
    }
    for (int i = 0; i < kLeaves; ++i) {
        if (i) items += ",";
        // Item 3 refers to "T3:Label", the name of an object and the type of the component wanted
        // on it. The objects T0 to T8 are added just below.
        items +=
            R"({"name": "item)" + std::to_string(i) + R"(", "ref": "T)" + std::to_string(i) + R"(:Label"})";
        // Starts with a comma without a test because the groups are already in the list, which
        // holds as long as kGroups is above zero.
        groups +=
            R"(,{"name": "T)" + std::to_string(i) + R"(", "rect": {}, "components": [{"type": "Label"}]})";
    }
    return R"({"name": "Root", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1]}, "components": [{"type": "Binder", "items": [)" +
           items + "]}], \"children\": [" + groups + "]}";
}

// Returns the root, which the caller must destroy. The casts to RectTransform rely on
// CreateWithRect having given the object one.
Engine::GameObject* BuildByHand() {
    Engine::GameObject* root = Engine::GameObject::CreateWithRect("Root");
    auto* rootRect = static_cast<Engine::RectTransform*>(root->transform());
    rootRect->SetAnchorMin({0, 0});
    rootRect->SetAnchorMax({1, 1});
    auto* binder = root->AddComponent<Binder>();
    for (int g = 0; g < kGroups; ++g) {
        Engine::GameObject* group = Engine::GameObject::CreateWithRect("G" + std::to_string(g));
        group->transform()->SetParent(root->transform(), false);
        auto* rect = static_cast<Engine::RectTransform*>(group->transform());
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({1, 1});
        for (int l = 0; l < kLeaves; ++l) {
            Engine::GameObject* leaf = Engine::GameObject::CreateWithRect("L" + std::to_string(l));
            leaf->transform()->SetParent(group->transform(), false);
            auto* lr = static_cast<Engine::RectTransform*>(leaf->transform());
            // Mirrors the template's position: leaf 3 sits at x = 30.
            lr->SetAnchoredPosition({static_cast<float>(l * 10), 0});
            lr->SetSizeDelta({40, 20});
            auto* label = leaf->AddComponent<Label>();
            label->text = LabelText(g, l);
            label->fontSize = 18;
            label->color = {1, 1, 1, 1};
        }
    }
    // The targets come after the groups, so the children of the root have the same order as in the
    // template.
    for (int i = 0; i < kLeaves; ++i) {
        Engine::GameObject* target = Engine::GameObject::CreateWithRect("T" + std::to_string(i));
        target->transform()->SetParent(root->transform(), false);
        // Does by hand what the template does by name: the reference is taken directly from the
        // component just added.
        binder->items.push_back(
            {"item" + std::to_string(i), Engine::Ref<Engine::Object>(target->AddComponent<Label>())});
    }
    return root;
}

// The library may call a benchmark function several times to settle the iteration count, so a
// World is created, and both types registered, repeatedly in one process. The directory is
// declared before the player and is therefore removed after it.
struct World {
    Testing::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    World() {
        Engine::PlayerOptions options;
        options.packagePath = dir.str();
        options.dataPath = (dir / "data").string();
        player = std::make_unique<Engine::Player>(options);
        Engine::RegisterComponent<Label>("Label");
        Engine::RegisterComponent<Binder>("Binder");
    }
    // Destroys the tree and then runs one frame of 1/30 s, so each pass begins after a completed
    // frame rather than on top of the previous tree.
    void Clear(Engine::GameObject* root) {
        Engine::Object::DestroyImmediate(root);
        player->Step(1.0f / 30);
    }
};

void BM_InstantiateTemplate(benchmark::State& state) {
    World world;
    // Parsed once outside the loop, and only after World has registered the component types that
    // the template names.
    auto t = Engine::Template::Parse(MakeTemplate(), "bench.prefab");
    // Guards the comparison when kGroups or kLeaves change; the literal 200 here and in both item
    // counts must then follow.
    if (t->objectCount() != 200) state.SkipWithError("the template is not 200 objects");
    for (auto _ : state) {
        Engine::GameObject* root = t->Instantiate();
        benchmark::DoNotOptimize(root);
        // Stops the clock so that only Instantiate is measured, not the teardown.
        state.PauseTiming();
        world.Clear(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_InstantiateTemplate);

// The baseline of the ratio. It uses the same World and the same pause around Clear, so only the
// way of building differs.
void BM_PeerBuildByHand(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        Engine::GameObject* root = BuildByHand();
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        world.Clear(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_PeerBuildByHand);

// For reference: reading the document itself, done once per template and process.
void BM_ParseTemplate(benchmark::State& state) {
    World world;
    // The text is made before the loop, so the time covers parsing and releasing the result, not
    // joining strings.
    const std::string text = MakeTemplate();
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Template::Parse(text, "bench.prefab"));
}
BENCHMARK(BM_ParseTemplate);

}  // namespace

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleOutput(false);
    // The names must match the functions registered with BENCHMARK above. The template side comes
    // first, so the ratio is its time over that of the tree built by hand.
    return Bench::RunWithRatiosOfMedians(argc, argv,
                                         {{"BM_InstantiateTemplate", "BM_PeerBuildByHand", "aim <= 2"}});
}
