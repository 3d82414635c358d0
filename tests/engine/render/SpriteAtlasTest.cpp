/*
 * Loads sprite atlases from a PNG in memory and a JSON description, and checks the sprites cut
 * from them and the errors raised for bad input. Load() takes the image, the JSON and a name, and
 * that name has to turn up in the error text.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/SpriteAtlas.h"

using namespace RenderTesting;
using Engine::SpriteAtlas;
using Engine::SpriteAtlasError;

TEST(RenderSpriteAtlas, CutsNamedSpritesWithPivotAndBorder) {
    auto png = SolidPng(64, 32, kWhite);
    auto atlas = SpriteAtlas::Load(png, R"({"sprites": [
        {"name": "button", "rect": [0, 0, 32, 32], "border": [4, 5, 6, 7]},
        {"name": "icon", "rect": [32, 0, 16, 16], "pivot": [0, 1]}]})",
                                   "ui");
    ASSERT_EQ(atlas->spriteCount(), 2u);
    auto button = atlas->GetSprite("button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->rect(), (Engine::Rect{0, 0, 32, 32}));
    EXPECT_EQ(button->border(), (Engine::SpriteBorder{4, 5, 6, 7}));
    // "button" gives no pivot, so it gets the centre; "icon" below keeps the one it names.
    EXPECT_EQ(button->pivot(), (Engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(button->texture(), atlas->texture());
    EXPECT_EQ(atlas->GetSprite("icon")->pivot(), (Engine::Vector2{0, 1}));
    // An unknown name yields null rather than an exception.
    EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
}

TEST(RenderSpriteAtlas, FaultsAreClearErrors) {
    auto png = SolidPng(16, 16, kWhite);
    // Each entry pairs a faulty description with a part of the message it must cause. The first
    // rect reaches 8 + 9 = 17 across a 16 px image; the border of 3 + 3 = 6 cannot fit a sprite 4
    // px wide.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"sprites": [{"name": "a", "rect": [8, 8, 9, 4]}]})", "outside the 16x16 image"},
        {R"({"sprites": [{"name": "a", "rect": [-1, 0, 4, 4]}]})", "outside"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 0, 4]}]})", "must be positive"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 4, -2]}]})", "must be positive"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 4, 4]}, {"name": "a", "rect": [4, 4, 4, 4]}]})",
         "sprite 1 \"a\": the name is used twice"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 4, 4], "border": [3, 0, 3, 0]}]})",
         "border does not fit"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, 4]}]})", "array of 4 numbers"},
        {R"({"sprites": [{"name": "a", "rect": [0, 0, "4", 4]}]})", "array of 4 numbers"},
        {R"({"sprites": [{"rect": [0, 0, 4, 4]}]})", "non-empty \"name\""},
        {R"({"sprites": [{"name": "a"}]})", "no \"rect\""},
        {R"({"sprites": {}})", "\"sprites\" array"},
        {R"([])", "\"sprites\" array"},
        {R"({"sprites": [)", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        try {
            // If Load() returns, the next line reports it; an exception of another type leaves the
            // loop and fails the test as well.
            SpriteAtlas::Load(png, c.json, "ui.atlas");
            ADD_FAILURE() << "no error for " << c.json;
        } catch (const SpriteAtlasError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Sprite atlas \"ui.atlas\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << c.json << " -> " << what;
        }
    }
}

TEST(RenderSpriteAtlas, AnImageThatDoesNotLoadIsAnError) {
    const std::vector<std::uint8_t> junk{1, 2, 3};
    // The JSON is valid and lists no sprites, so the error can come from nothing but the image
    // bytes.
    EXPECT_THROW(SpriteAtlas::Load(junk, R"({"sprites": []})", "broken"), SpriteAtlasError);
}
