// A 1280x720 interface panel of 200 elements built from the interface components (100 nine-sliced
// images, 60 text labels mixing CJK and Latin, 20 buttons of an image and a label) played as real
// frames (layout pass, event system, cameras, canvas drawing), against the cheapest thing a frame
// can cost: copying the finished 1280x720 RGBA frame once. A full redraw repaints every pixel; after
// one label changes only its old and new rectangles are painted; a raycast walks the 200 elements.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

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

}  // namespace

int main(int argc, char** argv) {
    return Bench::RunWithRatiosOfMedians(argc, argv,
                                         {{"BM_UiFullRedraw", "BM_FrameCopy", "<= 25"},
                                          {"BM_UiOneLabelChanged", "BM_FrameCopy", "<= 2"},
                                          {"BM_UiStillFrame", "BM_FrameCopy", "(a still frame)"},
                                          {"BM_UiRaycast", "BM_UiFullRedraw", "< 0.01"}});
}
