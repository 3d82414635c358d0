// Whole pictures compared with images made by this renderer and checked by eye. Text edges differ
// with FreeType's version and hinting, so the comparison allows small differences on few pixels.
// HOLLIN_WRITE_RENDER_FIXTURES=1 writes the pictures anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RenderTestSupport.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Painter.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"

using namespace RenderTesting;

namespace {

// ASSERT and GTEST_SKIP return from this function alone and not from the test that called it, so a
// test makes this its last call.
void CompareWithFixture(const Engine::RenderTexture& picture, const std::string& file) {
    const std::filesystem::path path = std::filesystem::path(HOLLIN_RENDER_FIXTURES) / file;
    if (std::getenv("HOLLIN_WRITE_RENDER_FIXTURES")) {
        const auto png = picture.EncodePNG();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        // Marks the test as skipped, so writing pictures does not count as a passed comparison.
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no expected image " << path;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto expected = Engine::Texture2D::LoadPNG(bytes, file);
    ASSERT_FALSE(expected->isFallback());
    // Equal sizes must be settled before the loop, which uses the picture's length to index both
    // arrays.
    ASSERT_EQ(expected->width(), picture.width());
    ASSERT_EQ(expected->height(), picture.height());
    const auto a = picture.GetPixels(), b = expected->GetPixels();
    long long total = 0;
    int far = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        total += d;
        if (d > 48) ++far;
    }
    // Two limits work together: the mean catches a faint shift over the whole picture, the count a
    // strong one in a small place. With 80000 channels the differences must add up to less than
    // 120000, and fewer than 800 may exceed 48.
    const double mean = double(total) / a.size();
    EXPECT_LT(mean, 1.5) << file;
    EXPECT_LT(far, int(a.size() / 100)) << file << ": " << far << " channels differ by more than 48";
}

}  // namespace

TEST(RenderImages, LatinAndCjkTextWithRichTextAndAlignment) {
    Engine::RenderTexture rt(200, 100);
    Engine::Painter p(rt);
    p.Clear({0.1f, 0.12f, 0.18f, 1});
    Engine::TextSettings s;
    s.fontSize = 20;
    s.size = {180, 80};
    s.alignment = Engine::TextAnchor::MiddleCenter;
    s.color = {1, 1, 1, 1};
    auto text = Engine::TextLayout::Layout(
        "Hello, 世界！\n<color=#ffcc00>金币</color> x<size=28>99</size> <color=#ff000080>later</color>", s);
    // The panel has the layout's size and the text's offset, so text centred in its box is centred
    // on the panel.
    p.FillRect({10, 10, 180, 80}, {1, 1, 1, 0.08f});
    p.DrawText(text, {10, 10});
    CompareWithFixture(rt, "text.png");
}

TEST(RenderImages, NineSlicedPanelGreyedButtonAndGuideCut) {
    // A 16x16 frame drawn by the test: a light border 4 wide, a darker inside, a dot in each corner.
    auto tex = std::make_shared<Engine::Texture2D>(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool border = x < 4 || y < 4 || x >= 12 || y >= 12;
            const bool dot = (x == 1 || x == 14) && (y == 1 || y == 14);
            // Dots lie inside the border, so they are tested first. At columns and rows 1 and 14
            // they fall within the 4 pixel corners, which slicing does not stretch.
            tex->SetPixel(x, y,
                          dot      ? Engine::Color32{255, 60, 60, 255}
                          : border ? Engine::Color32{220, 220, 240, 255}
                                   : Engine::Color32{60, 90, 160, 230});
        }
    Engine::Sprite frame(tex, {0, 0, 16, 16}, {0.5f, 0.5f}, {4, 4, 4, 4}, "frame");
    Engine::RenderTexture rt(120, 80);
    Engine::Painter p(rt);
    p.Clear({0.05f, 0.3f, 0.1f, 1});
    p.DrawSlicedSprite(frame, {4, 4, 112, 40});
    Engine::Material gray(Engine::Shader::Find("UI/Gray"));
    p.DrawSlicedSprite(frame, {4, 50, 50, 26}, {1, 0.8f, 0.3f, 1}, &gray);
    // 0.6 of 52 pixels fills about 31 from the left.
    p.DrawFilledSprite(frame, {64, 50, 52, 26}, Engine::FillMethod::Horizontal,
                       Engine::FillOrigin::LeftOrBottom, 0.6f, {0.4f, 1, 0.4f, 1});
    Engine::Material cut(Engine::Shader::Find("UI/CircleCut"));
    cut.SetVector("_Center", {60, 24, 0, 0});
    cut.SetFloat("_Silder", 14);
    // Drawn last, so that it darkens the finished picture except for the disc around (60,24),
    // which lies within the upper panel.
    p.FillRect({0, 0, 120, 80}, {0, 0, 0, 0.6f}, &cut);
    CompareWithFixture(rt, "panel.png");
}
