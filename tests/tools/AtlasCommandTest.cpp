// hollin-pack atlas: a folder of images becomes a page and its rectangles that the game loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/core/Services.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "hollin-pack/Commands.h"
#include "resources/AssetBundleMgr.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "support/PlayerFixture.h"
#include "support/Programs.h"

namespace {

// Runs the atlas command of hollin-pack inside the test process and checks its output both as
// files and as the sprites the game's managers load from them. Images go under src in the
// fixture's folder; the command writes Packed.png, Packed.json and, when asked, a sprite table.
// Ship bundles these three as a package, so it needs a successful pack with --table and --res-id 7
// first. Refusals are checked through exit status 2, a message on standard error and output files
// that are absent or unchanged.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

// A file that cannot be read gives an empty vector here, not an error, because ReadFile answers
// with an empty text.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) {
    const std::string text = Testing::ReadFile(file);
    return {text.begin(), text.end()};
}

// A picture of w x h where every pixel differs from its neighbours (and alpha varies when asked), so
// a shifted, cropped or flipped copy cannot pass for it.
std::vector<std::uint8_t> Picture(int w, int h, int seed, bool translucent = false) {
    Engine::Texture2D t(w, h);
    // The casts wrap each channel at 256. With seed 11, pixel (0, 0) is (11, 33, 11) and its right
    // neighbour (18, 33, 12). Translucent alpha cycles through 255, 195, 135 and 75 along x + y,
    // so it never reaches 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.SetPixel(
                x, y,
                {std::uint8_t(x * 7 + seed), std::uint8_t(y * 13 + seed * 3), std::uint8_t((x ^ y) + seed),
                 std::uint8_t(translucent ? 255 - ((x + y) % 4) * 60 : 255)});
    return t.EncodePNG();
}

class AtlasCommandTest : public Testing::PlayerTest {
protected:
    void TearDown() override {
        // The services are reset while the base fixture is still up; its own teardown comes last.
        Engine::Services::ResetForTests();
        Testing::PlayerTest::TearDown();
    }
    // The bytes are written as given, so the refusal cases also use this to plant files that are
    // not images.
    void WriteImage(const std::string& rel, const std::vector<std::uint8_t>& png) {
        dir.Write("src/" + rel, std::string(png.begin(), png.end()));
    }
    // `out` carries no extension: the command adds .png and .json to it. Extra flags follow the
    // fixed ones.
    std::vector<std::string> Atlas(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"atlas", "--src", (dir / "src").string(), "--out", out};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The packed atlas in the package as resource 7, with the sprite table the command wrote.
    void Ship() {
        Engine::Archive::ZipWriter cfg;
        // The id has to equal the --res-id of the pack: the sprite table's rows name resource 7,
        // and this row leads from there to the atlas description.
        cfg.Add("Config/resources.xml",
                std::string(R"(<root><item id="7" editorPath="UI/Atlas/Packed.json"/></root>)"));
        cfg.Add("Config/sprite2atlas.bytes.xml", Testing::ReadFile(table));
        Engine::Archive::ZipWriter ui;
        // The path after Assets/GameRes/ matches the editorPath above, and the image sits beside
        // the description, which names its page only as "Packed.png".
        ui.Add("Assets/GameRes/UI/Atlas/Packed.json", Testing::ReadFile(out + ".json"));
        ui.Add("Assets/GameRes/UI/Atlas/Packed.png", Testing::ReadFile(out + ".png"));
        const auto res = dir / "package/assets/res";
        std::filesystem::create_directories(res);
        cfg.Save((res / "normal_cfg.bundle").string());
        ui.Save((res / "ui.bundle").string());
        // Both managers are process-wide singletons, so they are reset before they read this
        // test's tables.
        ResourceManager::instance().ResetForTests();
        SpriteManager::instance().ResetForTests();
        // The bundles are opened first because the two Init calls load their tables from them.
        AssetBundleMgr::instance().PreloadAssetBundles();
        ResourceManager::instance().Init();
        SpriteManager::instance().Init();
    }

    // Both paths can be built here because `dir` belongs to the base fixture, which is constructed
    // before these members.
    const std::string out = (dir / "out/Packed").string();
    const std::string table = (dir / "out/sprite2atlas.bytes.xml").string();
};

TEST_F(AtlasCommandTest, EverySpriteTheGameLoadsIsItsSourceImage) {
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"dot", {1, 1}},    {"bar", {40, 5}},        {"tall", {3, 37}},      {"square", {17, 17}},
        {"wide", {64, 32}}, {"icons/gem", {16, 16}}, {"icons/cup", {9, 12}}, {"glow", {21, 8}},
    };
    // The map iterates by name, so bar gets seed 1, dot 2 and so on up to wide with 8. Even seeds
    // ask for varying alpha, and the factor 11 keeps the pictures different from one another.
    int seed = 0;
    for (const auto& [rel, size] : sizes) {
        ++seed;
        WriteImage(rel + ".png", Picture(size.first, size.second, seed * 11, seed % 2 == 0));
    }
    // A file of another kind is skipped with a note and does not fail the pack, as long as there
    // are images too.
    dir.Write("src/notes.txt", "not an image");
    const auto run = Pack(Atlas({"--table", table, "--res-id", "7"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ::testing::HasSubstr("skipped 1 files that are not PNG images"));

    // Apart by the padding at least, and inside the page.
    const auto doc = nlohmann::json::parse(Testing::ReadFile(out + ".json"));
    EXPECT_EQ(doc["page"], "Packed.png");
    const auto page = Engine::Texture2D::LoadPNG(Bytes(out + ".png"));
    ASSERT_FALSE(page->isFallback());
    const auto& list = doc["sprites"];
    ASSERT_EQ(list.size(), sizes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A rectangle is x, y, width, height. Its far edge may equal the page size, so a sprite
        // may touch the border.
        const auto a = list[i]["rect"].get<std::vector<int>>();
        EXPECT_LE(a[0] + a[2], page->width());
        EXPECT_LE(a[1] + a[3], page->height());
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const auto b = list[j]["rect"].get<std::vector<int>>();
            // One free pixel along either axis is enough. A sprite 40 wide at x = 0 needs its
            // neighbour at x = 41 or beyond, unless the two are apart vertically.
            const bool apart = a[0] + a[2] + 1 <= b[0] || b[0] + b[2] + 1 <= a[0] ||
                               a[1] + a[3] + 1 <= b[1] || b[1] + b[3] + 1 <= a[1];
            EXPECT_TRUE(apart) << list[i]["name"] << " and " << list[j]["name"];
        }
    }

    // For a person to look at: build/tests/tools/atlas_page.png.
    std::filesystem::copy_file(out + ".png", "atlas_page.png",
                               std::filesystem::copy_options::overwrite_existing);

    Ship();
    // Starts after Ship, so the error check at the end is about the sprite lookups and not the
    // loading of the tables.
    Testing::LogCapture log;
    for (const auto& [rel, size] : sizes) {
        // Sprites go by file name alone: "icons/gem" is looked up as "gem". That is why two
        // folders may not hold the same name.
        const std::string name = std::filesystem::path(rel).filename().string();
        const std::shared_ptr<Engine::Sprite> sprite = SpriteManager::instance().GetSprite(name);
        ASSERT_NE(sprite, nullptr) << name;
        const auto source = Engine::Texture2D::LoadPNG(Bytes(dir / ("src/" + rel + ".png")));
        // The sizes must agree before the pixel loop, which walks the source's extent from the
        // sprite's corner in the page.
        ASSERT_EQ(sprite->rect().width, source->width()) << name;
        ASSERT_EQ(sprite->rect().height, source->height()) << name;
        // Differing pixels are counted so that a bad sprite gives one failure with a total, not
        // one for each pixel.
        int differ = 0;
        for (int y = 0; y < source->height(); ++y)
            for (int x = 0; x < source->width(); ++x)
                differ += sprite->texture()->GetPixel(int(sprite->rect().x) + x, int(sprite->rect().y) + y) !=
                          source->GetPixel(x, y);
        EXPECT_EQ(differ, 0) << name;
    }
    EXPECT_FALSE(log.Contains(Engine::LogType::Error, ""));
}

TEST_F(AtlasCommandTest, BadInputExitsTwoWithOneLineAndWritesNothing) {
    struct Case {
        const char* what;
        std::map<std::string, std::vector<std::uint8_t>> files;
        std::vector<std::string> flags;
        const char* message;
    };
    const std::vector<std::uint8_t> text = {'h', 'i'};
    // Each case breaks one rule. In "too many for the page" both images fit a 16x16 page alone,
    // but not together, while the 17x4 picture exceeds the limit by its width.
    const Case cases[] = {
        {"no images", {{"a.txt", text}}, {}, "holds no PNG images"},
        {"over the limit",
         {{"big.png", Picture(17, 4, 1)}},
         {"--max-size", "16"},
         "big.png is 17x4 pixels, larger than the page limit of 16x16"},
        {"not a PNG", {{"a.png", Picture(4, 4, 1)}, {"b.png", text}}, {}, "b.png as a PNG image"},
        {"one name twice",
         {{"x/a.png", Picture(2, 2, 1)}, {"y/a.png", Picture(3, 3, 2)}},
         {},
         "two images would be the sprite \"a\": x/a.png and y/a.png"},
        {"too many for the page",
         {{"a.png", Picture(16, 16, 1)}, {"b.png", Picture(16, 16, 2)}},
         {"--max-size", "16"},
         "do not fit one 16x16 page"},
        {"a table without its id", {{"a.png", Picture(2, 2, 1)}}, {"--table", "t.xml"}, "go together"},
        {"a page limit out of range", {{"a.png", Picture(2, 2, 1)}}, {"--max-size", "9000"}, "--max-size"},
    };
    for (const Case& c : cases) {
        // The source folder is emptied for each case, or images left from the one before would
        // change which rule is broken.
        std::filesystem::remove_all(dir / "src");
        std::filesystem::create_directories(dir / "src");
        for (const auto& [rel, bytes] : c.files)
            WriteImage(rel, bytes);
        const auto run = Pack(Atlas(c.flags));
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_THAT(run.err, ::testing::HasSubstr(c.message)) << c.what;
        // The output is not cleared between cases, so a file written by one case would fail the
        // later ones as well.
        EXPECT_FALSE(std::filesystem::exists(out + ".png")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out + ".json")) << c.what;
    }
    const auto missing = Pack({"atlas", "--src", (dir / "nowhere").string(), "--out", out});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, ::testing::HasSubstr("no such folder"));
}

TEST_F(AtlasCommandTest, ARepackReplacesItsTableRowsAndKeepsOtherAtlases) {
    // The starting table has a row of another atlas (8) and a stale row of this one (7) whose
    // image does not exist in src.
    dir.Write("out/sprite2atlas.bytes.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <!-- the shop's atlas -->
  <item name="cart" resId="8"/>
  <item name="old" resId="7"/>
</root>
)");
    WriteImage("a.png", Picture(4, 4, 1));
    WriteImage("b.png", Picture(5, 3, 2));
    ASSERT_EQ(Pack(Atlas({"--table", table, "--res-id", "7"})).status, 0);
    // With its image gone, the second pack has to drop the row for "b" that the first one wrote.
    std::filesystem::remove(dir / "src/b.png");
    ASSERT_EQ(Pack(Atlas({"--table", table, "--res-id", "7"})).status, 0);
    const std::string rows = Testing::ReadFile(table);
    EXPECT_THAT(rows, ::testing::HasSubstr("the shop's atlas"));
    // The row comes back with a space before "/>" that the input lacked: kept rows are written out
    // anew, with their values unchanged.
    EXPECT_THAT(rows, ::testing::HasSubstr(R"(<item name="cart" resId="8" />)"));
    EXPECT_THAT(rows, ::testing::HasSubstr(R"(<item name="a" resId="7" />)"));
    EXPECT_THAT(rows, ::testing::Not(::testing::HasSubstr(R"("b")")));
    EXPECT_THAT(rows, ::testing::Not(::testing::HasSubstr(R"("old")")));

    // A name another atlas has would make the table's key ambiguous: refused, nothing rewritten.
    WriteImage("cart.png", Picture(2, 2, 3));
    // Taken before the clash. A pack that went through would have to add cart to the page, so
    // equal bytes show that the refusal came before any write.
    const std::string page = Testing::ReadFile(out + ".png");
    const auto clash = Pack(Atlas({"--table", table, "--res-id", "7"}));
    EXPECT_EQ(clash.status, 2);
    EXPECT_THAT(clash.err, ::testing::HasSubstr("the sprite \"cart\" is already in"));
    EXPECT_EQ(Testing::ReadFile(table), rows);
    EXPECT_EQ(Testing::ReadFile(out + ".png"), page);
}

}  // namespace
