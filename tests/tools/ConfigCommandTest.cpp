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

// Runs the config command of hollin-pack in the test process on small tables and compares its
// messages with the exact text expected. The fixture's Run packs cfg into one bundle, so each test
// writes its files first and then looks at status, standard error and bundle. Warnings leave the
// status at 0 and the bundle is written; a single error gives status 2 and no bundle. The
// parameterized cases put tables under the file names the game knows and state which findings
// their rows must give.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

class ConfigCommandTest : public ::testing::Test {
protected:
    // Reads the folder as it is at the time of the call, so the test's files have to be in place
    // before.
    Testing::CapturedRun Run() { return Pack({"config", "--src", (dir / "cfg").string(), "--out", out}); }
    Testing::TempDir dir;
    std::string out = (dir / "out/normal_cfg.bundle").string();
};

TEST_F(ConfigCommandTest, TablesGoUnderTheirNamesAndOtherFilesAsTheyAre) {
    dir.Write("cfg/resources.xml", "<root>\n<item id='1' editorPath='UI/a.png'/>\n</root>");
    dir.Write("cfg/shop.xml", "<root>\n<item id='1'/>\n<item/>\n</root>");
    dir.Write("cfg/ui/sprite2atlas.bytes", "<root><item name='a' resId='1'/></root>");
    dir.Write("cfg/demo.json", "{}");
    const Testing::CapturedRun r = Run();
    EXPECT_EQ(r.status, 0);
    // A row without cells loads as a row of defaults: worth a warning, not a refusal.
    EXPECT_EQ(r.err, (dir / "cfg/shop.xml").string() + ":3: warning: a row without cells\n");

    auto bundle = Engine::AssetBundle::Open(out);
    std::vector<std::string> names;
    for (const auto& e : bundle->entries())
        names.push_back(e.name);
    // Only .xml is dropped from a name; .json and .bytes stay, and so does the subfolder.
    // ElementsAre also fixes the order, which is sorted by name.
    EXPECT_THAT(names, ::testing::ElementsAre("demo.json", "resources", "shop", "ui/sprite2atlas.bytes"));
    auto asset = bundle->LoadAsset("resources");
    ASSERT_NE(asset, nullptr);
    // Packing is not enough: the stored text must also load through the game's table class, with
    // the id used as a text key.
    ConfigFile<ConfigTesting::ResourceRow> table;
    EXPECT_TRUE(table.InitFile(*XMLUtil::getXMLFromString(asset->text())));
    EXPECT_EQ(table.GetItem("1")->editorPath, "UI/a.png");
}

TEST_F(ConfigCommandTest, ErrorsNameFileAndLineAndWriteNothing) {
    dir.Write("cfg/a.xml", "<root>\n  <item id='1'>\n</root>\n");
    dir.Write("cfg/b.xml", "<root>\n  <row id='1'/>\n</root>\n");
    dir.Write("cfg/c.xml", "<root><item id='1'/></root>");
    const Testing::CapturedRun r = Run();
    EXPECT_EQ(r.status, 2);
    const std::string a = (dir / "cfg/a.xml").string(), b = (dir / "cfg/b.xml").string();
    // Both bad files are reported in one run, in name order. The valid c.xml adds no message and
    // does not get a bundle written on its own.
    EXPECT_EQ(r.err, a + ":3: Start-end tags mismatch at line 3, column 3\n" + b +
                         ":1: no \"item\" rows: the table would not load\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The tables the game reads by name are checked row by row with the game's own row types.
struct KnownTableCase {
    // Becomes part of the test's name through the lambda at the end of the list, so it must be
    // unique and made of letters, digits and underscores.
    const char* name;
    // The path decides which checks apply: resources.xml directly under cfg is a known table,
    // old/resources.xml is not.
    const char* file;  // under cfg/
    const char* text;
    int status;
    // May hold several lines, each starting with its line number and ending in a newline; empty
    // when nothing is to be reported.
    const char* err;  // after "FILE:"
};

class KnownTables : public ConfigCommandTest, public ::testing::WithParamInterface<KnownTableCase> {};

TEST_P(KnownTables, ReportWhatTheGameWouldMakeOfTheRows) {
    const KnownTableCase& c = GetParam();
    dir.Write(std::string("cfg/") + c.file, c.text);
    const Testing::CapturedRun r = Run();
    EXPECT_EQ(r.status, c.status);
    std::string expected;
    const std::string prefix = (dir / "cfg" / c.file).string() + ":";
    // Puts the file's path before each expected line, so two findings become two full messages.
    // Every line of err needs its newline: without one, find gives npos, npos + 1 is 0 and the
    // loop would not advance.
    for (std::string_view rest = c.err; !rest.empty();) {
        const std::size_t end = rest.find('\n') + 1;
        expected += prefix + std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // The whole text is compared, so an extra message or another order fails too.
    EXPECT_EQ(r.err, expected);
    // The bundle exists exactly when the status is 0, also for tables that only drew warnings.
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
}

// Ids must fit Int32, whose largest value is 2147483647, so 4294967296 is refused. Text keys are
// compared as numbers, which makes '01' a duplicate of '1'. Audio rows are keyed by name: ids 2001
// and 6 differ but share "Music". Of the four paths, 'UI/Gold' and 'Gold.png' pass, having a slash
// or a dot. One error sets status 2 even beside a warning, as in the audio case.
INSTANTIATE_TEST_SUITE_P(
    ConfigCommand, KnownTables,
    ::testing::Values(
        KnownTableCase{
            "ResourcesNonNumericId", "resources.xml",
            "<root>\n<item id='1' editorPath='a/b.png'/>\n<item id='x2' editorPath='a/c.png'/>\n</root>", 2,
            "3: format error for field id, value is x2, error message = Input string was not in a "
            "correct format.\n"},
        KnownTableCase{"ResourcesIdOutOfRange", "resources.xml",
                       "<root><item id='4294967296' editorPath='a/b.png'/></root>", 2,
                       "1: format error for field id, value is 4294967296, error message = Value was either "
                       "too large or too small for Int32.\n"},
        KnownTableCase{
            "ResourcesDuplicateId", "resources.xml",
            "<root>\n<item id='7' editorPath='a/b.png'/>\n\n<item id='7' editorPath='a/c.png'/>\n</root>", 2,
            "4: duplicate key \"7\" (first at line 2): the game keeps the first row\n"},
        KnownTableCase{
            "ResourcesPathsOutsideTheFormat", "resources.xml",
            "<root>\n<item id='1' editorPath='Gold'/>\n<item id='2' editorPath='a.b/c'/>\n"
            "<item id='3' editorPath='UI/Gold'/>\n<item id='4' editorPath='Gold.png'/>\n</root>",
            2,
            "2: editorPath \"Gold\" is outside the table format: it needs a \"/\" or a \".\", and no "
            "\".\" before its last \"/\"\n"
            "3: editorPath \"a.b/c\" is outside the table format: it needs a \"/\" or a \".\", and "
            "no \".\" before its last \"/\"\n"},
        KnownTableCase{
            "ResourcesSharedPathAndUnknownColumnAreWarnings", "resources.xml",
            "<root>\n<item id='1' editorPath='a/b.png'/>\n<item id='2' editorPath='a/b.png' "
            "size='3'/>\n</root>",
            0,
            "3: warning: column \"size\" is not a field of ResourceConfigItem: the game ignores it\n"
            "3: warning: editorPath \"a/b.png\" is also the path of line 2: lookups by path find "
            "the first row\n"},
        KnownTableCase{
            "TextsNonNumericKey", "i18nAppStrings.xml",
            "<root>\n<item key='1' english='a'/>\n<item key='two' english='b'/>\n</root>", 2,
            "3: the value 'two' is not a valid Int32: Input string was not in a correct format.: the "
            "game loads none of this table's texts\n"},
        KnownTableCase{"TextsDuplicateKey", "i18nAppStrings.xml",
                       "<root>\n<item key='1' english='a'/>\n<item key='01' english='b'/>\n</root>", 2,
                       "3: duplicate key \"1\" (first at line 2): the game keeps the first row\n"},
        KnownTableCase{"TextsMissingKeyAndUnknownColumn", "i18nAppStrings.xml",
                       "<root>\n<item english='a' french='b'/>\n</root>", 0,
                       "2: warning: column \"french\" is not a field of I18NCfgItem: the game ignores it\n"
                       "2: warning: a row without \"key\": the game files it under -1\n"},
        KnownTableCase{"AudioRowsTheManagerCannotPlay", "audioConfig.xml",
                       "<items>\n<item id='2001' name='Music' channel='0'/>\n<item id='0' name='Bad'/>\n"
                       "<item id='5' name='Far' channel='7'/>\n<item id='6' name='Music'/>\n</items>",
                       2,
                       "3: id 0 is not a resource id: the clip will not load\n"
                       "4: warning: channel 7 is not a music channel (0 to 3, or -1 for the first idle one): "
                       "playing it as music fails\n"
                       "5: duplicate key \"Music\" (first at line 2): the game keeps the first row\n"},
        KnownTableCase{"OtherFoldersAreNotTheKnownTables", "old/resources.xml",
                       "<root><item id='x' editorPath='Gold'/></root>", 0, ""}),
    [](const ::testing::TestParamInfo<KnownTableCase>& info) { return std::string(info.param.name); });

}  // namespace
