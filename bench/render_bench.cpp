// A 1280x720 interface panel of 200 elements (100 nine-sliced images, 60 text labels mixing CJK and
// Latin, 20 buttons of an image and a label) drawn by the software renderer, against the cheapest
// thing a frame can cost: copying the finished 1280x720 RGBA frame once. A full redraw pays for every
// pixel (with the scaled images already made, and once more with none made yet); a redraw after one
// label changes pays only for the dirty rectangles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "engine/render/Font.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"
#include "engine/render/detail/ScaledImageCache.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

struct Element {
    enum Kind { Image, Label } kind;
    Engine::Rect rect;
    Engine::TextLayout text;
    Engine::Color tint;
};

class Panel {
public:
    Panel() : m_target(kWidth, kHeight) {
        auto tex = std::make_shared<Engine::Texture2D>(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool border = x < 6 || y < 6 || x >= 26 || y >= 26;
                tex->SetPixel(
                    x, y, border ? Engine::Color32{200, 200, 220, 255} : Engine::Color32{40, 60, 110, 220});
            }
        m_frame = std::make_shared<Engine::Sprite>(
            tex, Engine::Rect{0, 0, 32, 32}, Engine::Vector2{0.5f, 0.5f}, Engine::SpriteBorder{6, 6, 6, 6});
        const float cw = kWidth / 10.0f, ch = kHeight / 10.0f;
        for (int i = 0; i < 100; ++i) {
            // Sizes differ from cell to cell, as in a real panel, so scaled images are not all shared.
            const Engine::Rect cell{(i % 10) * cw + 4, (i / 10) * ch + 4, cw - 8 - float(i % 9) * 3,
                                    ch - 8 - float(i % 4) * 2};
            m_elements.push_back({Element::Image, cell, {}, {1, 1, 1, 1}});
        }
        for (int i = 0; i < 60; ++i) {
            const Engine::Rect cell = m_elements[i].rect;
            const Engine::Rect box{cell.x + 8, cell.y + 8, cell.width - 16, cell.height - 16};
            m_elements.push_back({Element::Label, box, Layout(LabelText(i, 0), box), {1, 1, 1, 1}});
        }
        for (int i = 0; i < 20; ++i) {
            const Engine::Rect cell = m_elements[80 + i].rect;
            const Engine::Rect button{cell.x + 10, cell.y + cell.height - 30, cell.width - 20, 24};
            m_elements.push_back({Element::Image, button, {}, {1, 0.85f, 0.4f, 1}});
            m_elements.push_back(
                {Element::Label, button, Layout(i % 2 ? "确定" : "OK 取消", button), {0, 0, 0, 1}});
        }
    }

    static std::string LabelText(int i, int version) {
        static const char* words[] = {"金币", "Gold", "经验值 EXP", "等级 Level", "背包", "Quest 任务"};
        return std::string(words[i % 6]) + " " + std::to_string(1000 + i * 7 + version);
    }

    Engine::TextLayout Layout(const std::string& text, const Engine::Rect& box) const {
        Engine::TextSettings s;
        s.fontSize = 16;
        s.size = {box.width, box.height};
        s.alignment = Engine::TextAnchor::MiddleCenter;
        return Engine::TextLayout::Layout(text, s);
    }

    void Draw() {
        Engine::Painter p(m_target);
        p.Clear({0.1f, 0.1f, 0.12f, 1});
        for (const Element& e : m_elements) {
            if (e.kind == Element::Image)
                p.DrawSlicedSprite(*m_frame, e.rect, e.tint);
            else
                p.DrawText(e.text, {e.rect.x, e.rect.y}, e.tint);
        }
        m_target.dirty().Clear();
    }

    // The one label a game updates (a counter), marked dirty where it was and where it now is.
    void ChangeLabel(int version) {
        Element& label = m_elements[100];
        Engine::Rect before = label.text.bounds();
        label.text = Layout(LabelText(0, version), label.rect);
        Engine::Rect after = label.text.bounds();
        for (Engine::Rect* r : {&before, &after}) {
            r->x += label.rect.x;
            r->y += label.rect.y;
            m_target.Invalidate(*r);
        }
    }

    Engine::RenderTexture& target() { return m_target; }

private:
    Engine::RenderTexture m_target;
    std::shared_ptr<Engine::Sprite> m_frame;
    std::vector<Element> m_elements;
};

Panel& ThePanel() {
    static Panel panel;
    return panel;
}

void BM_FrameCopy(benchmark::State& state) {
    Bench::CopyFrame(state, std::size_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_FrameCopy);

void BM_PanelFullRedraw(benchmark::State& state) {
    Panel& panel = ThePanel();
    panel.Draw();
    for (auto _ : state) {
        panel.target().InvalidateAll();
        panel.Draw();
        benchmark::DoNotOptimize(panel.target().data());
    }
}
BENCHMARK(BM_PanelFullRedraw);

// The first frame at these sizes: every scaled image is made anew.
void BM_PanelFullRedrawColdCache(benchmark::State& state) {
    Panel& panel = ThePanel();
    for (auto _ : state) {
        Engine::ScaledImageCache::instance().Clear();
        panel.target().InvalidateAll();
        panel.Draw();
        benchmark::DoNotOptimize(panel.target().data());
    }
}
BENCHMARK(BM_PanelFullRedrawColdCache);

void BM_PanelOneLabelChanged(benchmark::State& state) {
    Panel& panel = ThePanel();
    panel.target().InvalidateAll();
    panel.Draw();
    int version = 0;
    for (auto _ : state) {
        panel.ChangeLabel(++version % 50);
        panel.Draw();
        benchmark::DoNotOptimize(panel.target().data());
    }
}
BENCHMARK(BM_PanelOneLabelChanged);

void BM_PanelStill(benchmark::State& state) {
    Panel& panel = ThePanel();
    panel.target().InvalidateAll();
    panel.Draw();
    for (auto _ : state) {
        panel.Draw();
        benchmark::DoNotOptimize(panel.target().data());
    }
}
BENCHMARK(BM_PanelStill);

}  // namespace

int main(int argc, char** argv) {
    return Bench::RunWithRatiosOfMedians(argc, argv,
                                         {{"BM_PanelFullRedraw", "BM_FrameCopy", "<= 25"},
                                          {"BM_PanelFullRedrawColdCache", "BM_FrameCopy", "(first frame)"},
                                          {"BM_PanelOneLabelChanged", "BM_FrameCopy", "<= 2"},
                                          {"BM_PanelStill", "BM_FrameCopy", "(a still frame)"}});
}
