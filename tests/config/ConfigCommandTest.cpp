// hollin-pack config: the configuration bundle from a folder of tables, checked as the game loads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigFile.h"
#include "config/Rows.h"
#include "engine/assets/AssetBundle.h"
#include "hollin-pack/Commands.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Calls the command's entry point within the test process and captures its status and output.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

class ConfigCommandTest : public ::testing::Test {
protected:
    Testing::CapturedRun Run() { return Pack({"config", "--src", (dir / "cfg").string(), "--out", out}); }
    Testing::TempDir dir;
    // Built from dir, so it must stay declared after it. The tests do not create the out folder;
    // the command does.
    std::string out = (dir / "out/normal_cfg.bundle").string();
};

TEST_F(ConfigCommandTest, TablesGoUnderTheirNamesAndOtherFilesAsTheyAre) {
    dir.Write("cfg/resources.xml", "<root>\n<item id='1' editorPath='UI/a.png'/>\n<item/>\n</root>");
    dir.Write("cfg/ui/sprite2atlas.bytes", "<root><item name='a' resId='1'/></root>");
    dir.Write("cfg/demo.json", "{}");
    const Testing::CapturedRun r = Run();
    EXPECT_EQ(r.status, 0);
    // A row without cells loads as a row of defaults: worth a warning, not a refusal.
    EXPECT_EQ(r.err, (dir / "cfg/resources.xml").string() + ":3: warning: a row without cells\n");

    auto bundle = Engine::AssetBundle::Open(out);
    std::vector<std::string> names;
    for (const auto& e : bundle->entries())
        names.push_back(e.name);
    // An .xml table loses its extension, while other files keep their full relative path.
    EXPECT_THAT(names, ::testing::ElementsAre("demo.json", "resources", "ui/sprite2atlas.bytes"));
    // Reads the packed table back through the game's own loader, to show that the stored text is
    // still a table.
    auto asset = bundle->LoadAsset("resources");
    ASSERT_NE(asset, nullptr);
    ConfigFile<ConfigTesting::ResourceRow> table;
    // The parsed document is a temporary that is gone after this statement, so the rows read below
    // must hold their own copies of the cells.
    EXPECT_TRUE(table.InitFile(*XMLUtil::getXMLFromString(asset->text())));
    EXPECT_EQ(table.GetItem("1")->editorPath, "UI/a.png");
}

// One file is malformed, one has no item rows and one is good. Both errors come out of a single
// run, so the command does not stop at the first, and the good table alone does not get a bundle
// written.
TEST_F(ConfigCommandTest, ErrorsNameFileAndLineAndWriteNothing) {
    dir.Write("cfg/a.xml", "<root>\n  <item id='1'>\n</root>\n");
    dir.Write("cfg/b.xml", "<root>\n  <row id='1'/>\n</root>\n");
    dir.Write("cfg/c.xml", "<root><item id='1'/></root>");
    const Testing::CapturedRun r = Run();
    EXPECT_EQ(r.status, 2);
    const std::string a = (dir / "cfg/a.xml").string(), b = (dir / "cfg/b.xml").string();
    EXPECT_EQ(r.err, a + ":3: Start-end tags mismatch at line 3, column 3\n" + b +
                         ":1: no \"item\" rows: the table would not load\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
