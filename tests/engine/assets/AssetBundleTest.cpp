/*
 * Packs small zip files as asset bundles and looks assets up in them, then does the same for
 * resources lying in the package folder. Bundles accept either the whole inner path or a short
 * name, and built-in resources take a path without its extension. A failed lookup gives null in
 * both cases, and a bundle that cannot be opened also logs an error.
 */
#include <gtest/gtest.h>

#include "engine/archive/Zip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::AssetBundle;

class AssetsTest : public Testing::PlayerTest {
protected:
    // Entries are written in the order given, which decides between equal short names. The bundle
    // always has the same path, so a second call in one test would overwrite the first.
    std::string MakeBundle(std::initializer_list<std::pair<const char*, const char*>> entries) {
        Engine::Archive::ZipWriter w;
        for (auto& [name, text] : entries)
            w.Add(name, text);
        std::string path = (dir / "b.bundle").string();
        w.Save(path);
        return path;
    }
};

TEST_F(AssetsTest, AssetsAreFoundByInnerNameOrByShortName) {
    // The first two entries share the short name "resources" once case and extension are dropped,
    // which makes the choice between them visible.
    auto bundle = AssetBundle::LoadFromFile(MakeBundle({
        {"Assets/GameRes/Cfg/Resources.xml", "first"},
        {"Assets/GameRes/Other/resources.txt", "second"},
        {"Assets/GameRes/Cfg/sprite2atlas.bytes", "atlas"},
    }));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset("Assets/GameRes/Other/resources.txt")->text(), "second");
    // Short names ignore case and the extension; the first entry in bundle order wins.
    EXPECT_EQ(bundle->LoadAsset("resources")->text(), "first");
    EXPECT_EQ(bundle->LoadAsset("RESOURCES.XML")->text(), "first");
    EXPECT_EQ(bundle->LoadAsset("sprite2atlas.bytes")->text(), "atlas");
    EXPECT_EQ(bundle->LoadAsset("sprite2atlas")->text(), "atlas");
    // A path is only ever matched whole.
    EXPECT_EQ(bundle->LoadAsset("Cfg/Resources.xml"), nullptr);
    // This differs from the first entry only in the capital R: whole paths are matched with case,
    // unlike short names.
    EXPECT_EQ(bundle->LoadAsset("Assets/GameRes/Cfg/resources.xml"), nullptr);
    EXPECT_EQ(bundle->LoadAsset("nothing"), nullptr);
}

TEST_F(AssetsTest, AFileThatIsNotABundleGivesNullAndAnError) {
    Testing::LogCapture log;
    // One file exists with the wrong content and the other does not exist. Both must return null
    // without throwing, and each error must name its own file.
    dir.Write("junk.bundle", "PK? no");
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "junk.bundle").string()), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir / "none.bundle").string()), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "junk.bundle"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "none.bundle"));
}

TEST_F(AssetsTest, BuiltInResourcesAreFoundWithoutTheirExtension) {
    // The package folder below the fixture's directory is where Resources looks, under
    // "resources".
    dir.Write("package/resources/version.json", R"({"v": 1})");
    dir.Write("package/resources/ui/Panel.prefab", "layout");
    EXPECT_EQ(Engine::Resources::Load("version")->text(), R"({"v": 1})");
    EXPECT_EQ(Engine::Resources::Load("ui/Panel")->text(), "layout");
    EXPECT_EQ(Engine::Resources::Load("missing"), nullptr);
    EXPECT_EQ(Engine::Resources::Load("../package/resources/version"), nullptr);
}

}  // namespace
