/*
 * Checks texture creation, PNG decoding and encoding, and direct pixel access. Images are built in
 * memory, encoded either by the texture class itself, by the shared helpers or by StbPng, and then
 * loaded back and read pixel by pixel. Failures take two forms: image data that cannot be used
 * gives a magenta fallback texture and one logged error, while a bad size or buffer length passed
 * to the API throws std::invalid_argument.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <stdexcept>

#include "RenderTestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "support/PlayerFixture.h"

using namespace RenderTesting;
using Engine::Color32;
using Engine::Texture2D;

namespace {

// Fills colour and alpha bytes alike with 200, so a two-channel image has grey 200 and alpha 200.
std::vector<std::uint8_t> StbPng(int w, int h, int channels) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * channels, 200);
    std::vector<std::uint8_t> out;
    // stb takes a plain function pointer, so the lambda captures nothing and the output vector
    // travels through the context pointer. The last argument is the row stride in bytes; rows are
    // packed, so it is w * channels.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            // Appending keeps the result whole even if the encoder delivers it in several pieces.
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

}  // namespace

TEST(RenderTexture, PngRoundTripKeepsStraightAlpha) {
    Texture2D t(3, 2);
    t.SetPixel(0, 0, {255, 0, 0, 255});
    t.SetPixel(1, 0, {10, 200, 30, 128});
    t.SetPixel(2, 1, {0, 0, 255, 1});
    const auto png = t.EncodePNG();
    // The capture starts just before the load, so an entry in it comes from decoding and not from
    // the encoding above.
    Testing::LogCapture log;
    auto back = Texture2D::LoadPNG(png, "round.png");
    EXPECT_TRUE(log.entries().empty());
    ASSERT_FALSE(back->isFallback());
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    EXPECT_TRUE(PixelIs(*back, 0, 0, {255, 0, 0, 255}));
    // Premultiplied storage rounds a half-transparent colour by at most one step.
    EXPECT_TRUE(PixelIs(*back, 1, 0, {10, 200, 30, 128}, 1));
    // This pixel was not set above, so it shows that a new texture starts out clear and stays so
    // through the file.
    EXPECT_TRUE(PixelIs(*back, 0, 1, kClear));
    // At alpha 1 a premultiplied channel can hold just 0 or 1, too coarse to judge the colour by,
    // so alpha alone is compared.
    EXPECT_EQ(back->GetPixel(2, 1).a, 1);
    // Reads outside the image give a default colour. With a width of 3, x = 3 is the first column
    // past the edge.
    EXPECT_EQ(back->GetPixel(-1, 0), Color32{});
    EXPECT_EQ(back->GetPixel(3, 0), Color32{});
}

TEST(RenderTexture, LoadsGreyAndPalettedPngsAsRgba) {
    for (int channels : {1, 2, 3}) {
        auto t = Texture2D::LoadPNG(StbPng(4, 4, channels), "c.png");
        ASSERT_FALSE(t->isFallback()) << channels;
        EXPECT_EQ(t->GetPixel(3, 3).r, 200) << channels;
        // Of these layouts just grey with alpha (2 channels) carries its own alpha; the others
        // must come back opaque.
        EXPECT_EQ(t->GetPixel(3, 3).a, channels == 2 ? 200 : 255) << channels;
    }
}

TEST(RenderTexture, LoadsFromAnAsset) {
    Engine::Asset asset("ui/dot.png", SolidPng(2, 2, kGreen));
    auto t = Texture2D::Load(asset);
    EXPECT_EQ(t->name(), "ui/dot.png");
    EXPECT_TRUE(PixelIs(*t, 1, 1, kGreen));
}

TEST(RenderTexture, BadImagesLogOneLineAndShowMagenta) {
    auto good = SolidPng(4, 4, kBlue);
    // Twenty bytes keep the 8-byte signature and stop inside the first chunk, so the data passes
    // as a PNG and then fails as a corrupt one.
    auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + 20);
    auto corruptBody = good;
    // Offset 41 is 8 bytes of signature, 25 of header chunk and 8 of the next chunk's length and
    // type. The last 12 bytes are the end chunk. Damage between them leaves the file's outline
    // readable.
    for (std::size_t i = 41; i < corruptBody.size() - 12; ++i)
        corruptBody[i] ^= 0x5a;
    // One pixel past 8192 in one direction and a single pixel in the other, so the buffers stay
    // near 8 KB.
    auto wide = StbPng(8193, 1, 1), tall = StbPng(1, 8193, 1);
    Engine::ImageLimits small;
    // One byte below the file's size makes an otherwise good image fail on the limit alone.
    small.maxBytes = good.size() - 1;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Engine::ImageLimits limits;
        const char* why;
    } cases[] = {
        {"empty", {}, {}, "no image data"},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {}, "not a PNG"},
        {"truncated", truncated, {}, "corrupt PNG"},
        {"corrupt body", corruptBody, {}, "corrupt PNG"},
        {"wider than 8192", wide, {}, "8193x1"},
        {"taller than 8192", tall, {}, "1x8193"},
        {"more bytes than allowed", good, small, "more than the limit"},
    };
    for (const Case& c : cases) {
        // A new capture for each case lets the entry count below apply to this load alone.
        Testing::LogCapture log;
        auto t = Texture2D::LoadPNG(c.bytes, c.name, c.limits);
        ASSERT_TRUE(t) << c.name;
        EXPECT_TRUE(t->isFallback()) << c.name;
        EXPECT_TRUE(PixelIs(*t, 0, 0, kMagenta)) << c.name;
        EXPECT_EQ(t->name(), c.name);
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].type, Engine::LogType::Error) << c.name;
        EXPECT_NE(entries[0].text.find(c.why), std::string::npos) << c.name << ": " << entries[0].text;
        EXPECT_NE(entries[0].text.find(c.name), std::string::npos) << entries[0].text;
    }
}

TEST(RenderTexture, RefusesSizesOutsideTheLimits) {
    const std::pair<int, int> bad[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -3}, {8193, 1}, {1, 8193}};
    for (auto [w, h] : bad) {
        EXPECT_THROW(Engine::RenderTexture(w, h), std::invalid_argument) << w << "x" << h;
        EXPECT_THROW(Texture2D(w, h), std::invalid_argument) << w << "x" << h;
    }
    Engine::RenderTexture rt(2, 3);
    // A new render texture counts as dirty over its whole area.
    EXPECT_EQ(rt.dirty().bounds(), (Engine::PixelRect{0, 0, 2, 3}));
}

TEST(RenderTexture, SetPixelsChecksTheSize) {
    Texture2D t(2, 2);
    // A 2x2 image needs 2 * 2 * 4 = 16 bytes, so 15 is one short. Opaque white is used for the
    // good buffer, since premultiplying leaves it unchanged and it can be compared exactly.
    std::vector<std::uint8_t> few(15);
    EXPECT_THROW(t.SetPixels(few), std::invalid_argument);
    std::vector<std::uint8_t> four(16, 255);
    t.SetPixels(four);
    EXPECT_EQ(t.GetPixels(), four);
}
