// A 1280x720 interface panel of 200 elements built from the interface components (100 nine-sliced
// images, 60 text labels mixing CJK and Latin, 20 buttons of an image and a label) played as real
// frames (layout pass, event system, cameras, canvas drawing), against the cheapest thing a frame
// can cost: copying the finished 1280x720 RGBA frame once. A full redraw repaints every pixel; after
// one label changes only its old and new rectangles are painted; a raycast walks the 200 elements.
//
// Two services over the toolkit are measured against the toolkit doing the same work bare: showing
// and hiding a panel that exists through the panel manager, against switching its object on and off;
// and a frame of 500 live particles (moving them, then drawing them), against the painter drawing the
// same 500 quads it ends up drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Painter.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"
#include "ui/PanelMgr.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::string LabelText(int i, int version) {
    static const char* words[] = {"金币", "Gold", "经验值 EXP", "等级 Level", "背包", "Quest 任务"};
    return std::string(words[i % 6]) + " " + std::to_string(1000 + i * 7 + version);
}

class Screen {
public:
    Screen() {
        const auto dir =
            std::filesystem::temp_directory_path() / ("hollin-ui-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "package");
        Engine::PlayerOptions options;
        options.packagePath = (dir / "package").string();
        options.dataPath = (dir / "data").string();
        options.screenWidth = kWidth;
        options.screenHeight = kHeight;
        m_player = std::make_unique<Engine::Player>(options);
        m_frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(m_frame.get());
        m_player->SetRenderer([this] { m_frame->Render(); });

        Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>()->SetBackgroundColor(
            {0.1f, 0.1f, 0.12f, 1});
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        Engine::GameObject* root = Engine::GameObject::CreateWithRect("Canvas");
        root->AddComponent<Engine::Canvas>();
        auto* scaler = root->AddComponent<Engine::CanvasScaler>();
        scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({1280, 720});

        auto tex = std::make_shared<Engine::Texture2D>(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool border = x < 6 || y < 6 || x >= 26 || y >= 26;
                tex->SetPixel(
                    x, y, border ? Engine::Color32{200, 200, 220, 255} : Engine::Color32{40, 60, 110, 220});
            }
        auto frameSprite = std::make_shared<Engine::Sprite>(
            tex, Engine::Rect{0, 0, 32, 32}, Engine::Vector2{0.5f, 0.5f}, Engine::SpriteBorder{6, 6, 6, 6});

        const float cw = kWidth / 10.0f, ch = kHeight / 10.0f;
        std::vector<Engine::RectTransform*> cells;
        for (int i = 0; i < 100; ++i) {
            // Sizes differ from cell to cell, as in a real panel.
            auto* cell = Child(root->transform(), "Cell", {(i % 10) * cw + 4, (i / 10) * ch + 4},
                               {cw - 8 - float(i % 9) * 3, ch - 8 - float(i % 4) * 2});
            auto* image = cell->gameObject()->AddComponent<Engine::Image>();
            image->SetSprite(frameSprite);
            image->SetType(Engine::Image::Type::Sliced);
            cells.push_back(cell);
        }
        for (int i = 0; i < 60; ++i) {
            auto* label = Stretch(cells[static_cast<std::size_t>(i)], "Label", 8);
            auto* text = label->gameObject()->AddComponent<Engine::Text>();
            text->SetFontSize(16);
            text->SetAlignment(Engine::TextAnchor::MiddleCenter);
            text->SetRaycastTarget(false);
            text->SetText(LabelText(i, 0));
            m_labels.push_back(text);
        }
        for (int i = 0; i < 20; ++i) {
            Engine::RectTransform* cell = cells[static_cast<std::size_t>(80 + i)];
            auto* button = Engine::GameObject::CreateWithRect("Button");
            button->transform()->SetParent(cell, false);
            auto* br = static_cast<Engine::RectTransform*>(button->transform());
            br->SetAnchorMin({0, 0});
            br->SetAnchorMax({1, 0});
            br->SetPivot({0.5f, 0});
            br->SetSizeDelta({-20, 24});
            br->SetAnchoredPosition({0, 6});
            auto* image = button->AddComponent<Engine::Image>();
            image->SetSprite(frameSprite);
            image->SetType(Engine::Image::Type::Sliced);
            image->SetColor({1, 0.85f, 0.4f, 1});
            button->AddComponent<Engine::Button>();
            auto* text = Stretch(br, "Label", 0)->gameObject()->AddComponent<Engine::Text>();
            text->SetFontSize(16);
            text->SetColor({0, 0, 0, 1});
            text->SetAlignment(Engine::TextAnchor::MiddleCenter);
            text->SetText(i % 2 ? "确定" : "OK 取消");
        }
        m_player->Step(1.0f / 60);
    }
    ~Screen() {
        m_player.reset();
        Engine::Canvas::SetFrame(nullptr);
    }

    void FullRedraw() {
        m_frame->screen().InvalidateAll();
        m_player->Step(1.0f / 60);
    }
    void ChangeLabel(int version) {
        m_labels.front()->SetText(LabelText(0, version));
        m_player->Step(1.0f / 60);
    }
    void Still() { m_player->Step(1.0f / 60); }
    Engine::FrameRenderer& frame() { return *m_frame; }

private:
    // A cell placed from the top left, y down, as a designer measures it.
    static Engine::RectTransform* Child(Engine::Transform* parent, const char* name, Engine::Vector2 topLeft,
                                        Engine::Vector2 size) {
        auto* go = Engine::GameObject::CreateWithRect(name);
        go->transform()->SetParent(parent, false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({0, 1});
        rt->SetPivot({0, 1});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition({topLeft.x, -topLeft.y});
        return rt;
    }
    static Engine::RectTransform* Stretch(Engine::Transform* parent, const char* name, float margin) {
        auto* go = Engine::GameObject::CreateWithRect(name);
        go->transform()->SetParent(parent, false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({-2 * margin, -2 * margin});
        rt->SetAnchoredPosition({0, 0});
        return rt;
    }

    std::unique_ptr<Engine::Player> m_player;
    std::unique_ptr<Engine::FrameRenderer> m_frame;
    std::vector<Engine::Text*> m_labels;
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

void BM_FrameCopy(benchmark::State& state) {
    Bench::CopyFrame(state, std::size_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_FrameCopy);

void BM_UiFullRedraw(benchmark::State& state) {
    Screen& screen = TheScreen();
    for (auto _ : state) {
        screen.FullRedraw();
        benchmark::DoNotOptimize(screen.frame().screen().data());
    }
}
BENCHMARK(BM_UiFullRedraw);

void BM_UiOneLabelChanged(benchmark::State& state) {
    Screen& screen = TheScreen();
    int version = 0;
    for (auto _ : state) {
        screen.ChangeLabel(++version % 50);
        benchmark::DoNotOptimize(screen.frame().screen().data());
    }
}
BENCHMARK(BM_UiOneLabelChanged);

void BM_UiStillFrame(benchmark::State& state) {
    Screen& screen = TheScreen();
    for (auto _ : state)
        screen.Still();
}
BENCHMARK(BM_UiStillFrame);

// Through every element, over a point in the lower row of buttons.
void BM_UiRaycast(benchmark::State& state) {
    TheScreen();
    for (auto _ : state) {
        auto hits = Engine::EventSystem::RaycastAll({300, 30});
        benchmark::DoNotOptimize(hits.data());
    }
}
BENCHMARK(BM_UiRaycast);

// A panel of a native type with no hooks of its own, so the measure is the manager's bookkeeping and
// the base class's show and hide around the activation itself.
class BenchPanel : public BasePanel {};

// A panel-sized tree: a backdrop with 30 images, 10 of them with a label, as a small window has.
Engine::GameObject* PanelTree(Engine::Transform* parent, const char* name) {
    Engine::GameObject* go = Engine::GameObject::CreateWithRect(name);
    go->transform()->SetParent(parent, false);
    go->AddComponent<Engine::Image>()->SetColor({0, 0, 0, 0.5f});
    for (int i = 0; i < 30; ++i) {
        Engine::GameObject* child = Engine::GameObject::CreateWithRect("Item");
        child->transform()->SetParent(go->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(child->transform());
        rt->SetSizeDelta({100, 40});
        rt->SetAnchoredPosition({float(i % 6) * 110 - 275, float(i / 6) * 50 - 100});
        child->AddComponent<Engine::Image>();
        if (i % 3 == 0) {
            Engine::GameObject* label = Engine::GameObject::CreateWithRect("Label");
            label->transform()->SetParent(child->transform(), false);
            label->AddComponent<Engine::Text>()->SetText("确定 OK");
        }
    }
    return go;
}

// The panel made once (its first show), then hidden: the benchmarks show and hide what exists.
struct Panels {
    Panels() {
        TheScreen();
        Engine::GameObject* layer = Engine::GameObject::CreateWithRect("WindowPanel");
        layer->transform()->SetParent(Engine::GameObject::Find("Canvas")->transform(), false);
        BenchPanel* panel = PanelMgr::instance().ShowPanel<BenchPanel>(kPanelId, layer->transform());
        PanelTree(panel->transform(), "Content");
        PanelMgr::instance().HidePanel(kPanelId);
        Engine::GameObject* bare = Engine::GameObject::CreateWithRect("BarePanel");
        bare->transform()->SetParent(layer->transform(), false);
        PanelTree(bare->transform(), "Content");
        bare->SetActive(false);
        object = bare;
    }
    static constexpr std::int32_t kPanelId = 7;
    Engine::GameObject* object = nullptr;
};

Panels& ThePanels() {
    static Panels panels;
    return panels;
}

void BM_PanelShowHide(benchmark::State& state) {
    ThePanels();
    PanelMgr& panels = PanelMgr::instance();
    for (auto _ : state) {
        panels.ShowPanel<BenchPanel>(Panels::kPanelId, nullptr);
        panels.HidePanel(Panels::kPanelId);
    }
}
BENCHMARK(BM_PanelShowHide);

void BM_ObjectActivateDeactivate(benchmark::State& state) {
    Engine::GameObject* go = ThePanels().object;
    for (auto _ : state) {
        go->SetActive(true);
        go->SetActive(false);
    }
}
BENCHMARK(BM_ObjectActivateDeactivate);

constexpr int kParticles = 500;

// 500 particles alive for good (they neither age out nor move away, so every iteration is the same
// frame), spread over the middle of a 1280x720 target, sized and coloured like the demo's sparkle.
struct Particles {
    Particles() : target(kWidth, kHeight) {
        TheScreen();
        Engine::GameObject* go = Engine::GameObject::Create("Sparkle");
        system = go->AddComponent<Engine::ParticleSystem>();
        system->SetPlayOnAwake(false);
        system->SetLoop(false);
        system->SetRateOverTime(0);
        system->SetMaxParticles(kParticles);
        system->SetStartLifetime({1e9f, 1e9f});
        system->SetStartSpeed({0, 0});
        system->SetStartSize({5, 12});
        system->SetStartColor({1, 0.75f, 0.2f, 1});
        system->SetRadius(300);
        system->SetRandomSeed(2024);
        system->SetColorOverLifetime({Engine::Color::white(), Engine::Color::white()});
        system->transform()->SetPosition({kWidth / 2.0f, kHeight / 2.0f, 0});
        system->Emit(kParticles);
        // The peer draws quads like the system's: the same texture and tint, sizes from the same
        // range, places spread evenly over the same disc.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < kParticles; ++i) {
            const float size = 5 + 7 * unit(random);
            const float r = 300 * std::sqrt(unit(random)), a = 6.2831853f * unit(random);
            const float x = kWidth / 2.0f + r * std::cos(a), y = kHeight / 2.0f + r * std::sin(a);
            quads.push_back({x - size / 2, y - size / 2, size, size});
        }
    }
    // The system lives in the shared screen's scene: left there, every frame of the other benchmarks
    // would move and draw its particles too.
    ~Particles() { Engine::Object::DestroyImmediate(system->gameObject()); }
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;

    Engine::RenderTexture target;
    Engine::ParticleSystem* system = nullptr;
    std::vector<Engine::Rect> quads;
};

void BM_Particles500Frame(benchmark::State& state) {
    Particles p;
    if (p.system->particleCount() != kParticles) state.SkipWithError("the particles did not all live");
    for (auto _ : state) {
        p.system->Simulate(1.0f / 60);
        Engine::Painter painter(p.target, Engine::Painter::Region::Everything);
        p.system->Draw(painter);
        benchmark::DoNotOptimize(p.target.data());
    }
}
BENCHMARK(BM_Particles500Frame);

void BM_Painter500Sprites(benchmark::State& state) {
    Particles p;
    const std::shared_ptr<Engine::Texture2D> dot = Engine::ParticleSystem::DefaultTexture();
    const Engine::Rect whole{0, 0, float(dot->width()), float(dot->height())};
    const Engine::Color tint{1, 0.75f, 0.2f, 1};
    for (auto _ : state) {
        Engine::Painter painter(p.target, Engine::Painter::Region::Everything);
        for (const Engine::Rect& dest : p.quads)
            painter.DrawTexture(*dot, whole, dest, tint);
        benchmark::DoNotOptimize(p.target.data());
    }
}
BENCHMARK(BM_Painter500Sprites);

}  // namespace

int main(int argc, char** argv) {
    return Bench::RunWithRatiosOfMedians(argc, argv,
                                         {{"BM_UiFullRedraw", "BM_FrameCopy", "<= 25"},
                                          {"BM_UiOneLabelChanged", "BM_FrameCopy", "<= 2"},
                                          {"BM_UiStillFrame", "BM_FrameCopy", "(a still frame)"},
                                          {"BM_UiRaycast", "BM_UiFullRedraw", "< 0.01"},
                                          {"BM_PanelShowHide", "BM_ObjectActivateDeactivate", "<= 1.5"},
                                          {"BM_Particles500Frame", "BM_Painter500Sprites", "<= 2"}});
}
