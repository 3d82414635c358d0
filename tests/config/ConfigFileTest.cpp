/*
 * Loads tables through ConfigFile and checks both the rows kept and the exact errors logged. Most
 * tests ship XML in a configuration bundle, start a log capture, and construct the table by name,
 * which does the loading. The last one instead parses a file itself and hands the document to
 * InitFile. Failures are reported through the log and leave a usable table that is empty or holds
 * the rows that could be read.
 */
#include "config/ConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigFixture.h"
#include "config/Rows.h"

using ConfigTesting::ResourceRow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ConfigFileTest : public ConfigTesting::ConfigTest {};

// The ids are out of order and one row sits inside a group, so document order differs from sorted
// order and a search of direct children alone would miss a row.
const char* const kResources = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- the resource table -->
<root>
  <item id="3" editorPath="UI/Atlas/main.png" desc="the main atlas"/>
  <group>
    <item id="1" editorPath="Audio/click.wav" note="nested rows count too"/>
  </group>
  <item id="2" editorPath="Prefabs/Panel.prefab" desc="a &amp; b"/>
</root>
)";

// Keeps the table's own iteration order, so callers can check order as well as content.
std::vector<std::string> Keys(const ConfigFile<ResourceRow>& file) {
    std::vector<std::string> keys;
    for (const auto& [key, row] : file.GetAllItems())
        keys.push_back(key);
    return keys;
}

TEST_F(ConfigFileTest, RowsLoadByKeyInDocumentOrder) {
    ShipTables({{"resources.xml", kResources}});
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file("resources");
    EXPECT_TRUE(Errors(log).empty());
    EXPECT_THAT(Keys(file), ElementsAre("3", "1", "2"));
    const ResourceRow* row = file.GetItem("2");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->editorPath, "Prefabs/Panel.prefab");
    EXPECT_EQ(row->desc, "a & b");
    EXPECT_EQ(row->name, "Panel.prefab");  // derived after parsing
    EXPECT_EQ(file.GetItem("4"), nullptr);
    EXPECT_EQ(file.GetItem(""), nullptr);
}

TEST_F(ConfigFileTest, TheFirstRowOfAKeyWins) {
    ShipTables({{"resources.xml", R"(<root><item id="1" desc="first"/><item id="1" desc="second"/>
                                       <item id="2" desc="other"/></root>)"}});
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file("resources");
    // The repeated row is logged and dropped, and loading goes on to row 2.
    EXPECT_THAT(Errors(log), ElementsAre("cfg has contains the same key,key:1"));
    EXPECT_EQ(file.GetItem("1")->desc, "first");
    EXPECT_EQ(file.GetAllItems().size(), 2u);
}

TEST_F(ConfigFileTest, BadTablesAreLoggedAndKeepWhatLoaded) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> errors;
        std::vector<std::string> keys;
    };
    // Expected errors are the full log in order. The format errors of all rows are joined into one
    // entry that follows the duplicate key message, so that message comes first although the x2
    // row failed before it.
    const std::vector<Case> cases = {
        {"no rows",
         "<root><row id='1'/></root>",
         {"Cannot find Elements item, file name = ", "Init Config File Error filePath = t"},
         {}},
        {"non-numeric cells",
         "<root><item id='1' desc='ok'/><item id='x2' desc='kept'/><item id='3' editorPath='a/b'/>"
         "<item id='4z'/></root>",
         {"cfg has contains the same key,key:0",
          "InitFile error format error for field id, value is x2, error message = Input string was not in a "
          "correct format.format error for field id, value is 4z, error message = Input string was not in a "
          "correct format.",
          "Init Config File Error filePath = t"},
         // A failed row keeps the cells before the bad one (here none: id stays 0) and is still added;
         // the second such row then has a key already taken.
         {"1", "0", "3"}},
    };
    for (const Case& c : cases) {
        // Each case replaces the bundle, and the capture starts afterwards, so it holds only what
        // loading the table logs.
        ShipTables({{"t.xml", c.text}});
        Testing::LogCapture log;
        ConfigFile<ResourceRow> file("t");
        EXPECT_EQ(Errors(log), c.errors) << c.what;
        std::vector<std::string> keys = Keys(file);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
}

TEST_F(ConfigFileTest, AMissingOrMalformedTableGivesAnEmptyOne) {
    ShipTables({{"broken.xml", "<root>\n  <item id='1'/>\n  <item id='2' desc='unterminated/>\n</root>"},
                {"empty.xml", ""}});
    {
        Testing::LogCapture log;
        ConfigFile<ResourceRow> file("absent");
        EXPECT_THAT(Errors(log), ElementsAre("getXMLFromAssetBundle textAsset == null",
                                             "Read Cfg Error, null == doc, path: absent"));
        EXPECT_TRUE(file.GetAllItems().empty());
    }
    {
        Testing::LogCapture log;
        ConfigFile<ResourceRow> file("broken");
        const auto errors = Errors(log);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_THAT(errors[0], HasSubstr("get xml cfg error, exp:  "));
        EXPECT_THAT(errors[0], HasSubstr("at line 3"));
        EXPECT_THAT(errors[0], HasSubstr(" path: broken"));
        EXPECT_EQ(errors[1], "Read Cfg Error, null == doc, path: broken");
        EXPECT_EQ(file.GetItem("1"), nullptr);
    }
    {
        Testing::LogCapture log;
        ConfigFile<ResourceRow> file("empty");  // an empty text is no document
        // There is one entry here instead of two: an empty text gives no document without a parse
        // error being logged.
        EXPECT_THAT(Errors(log), ElementsAre("Read Cfg Error, null == doc, path: empty"));
    }
    // A reset without a preload leaves no bundle open, so the first message now names the bundle
    // instead of the text asset.
    AssetBundleMgr::instance().ResetForTests();  // no configuration bundle at all
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file("resources");
    EXPECT_THAT(Errors(log), ElementsAre("getXMLFromAssetBundle assetBundle == null",
                                         "Read Cfg Error, null == doc, path: resources"));
}

TEST_F(ConfigFileTest, HostileTablesAreRefusedWithoutExhaustingMemory) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    deep += "<item id='1'/>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    // The cell alone fills the limit, so the markup around it takes the text just over.
    std::string huge = "<root><item id='1' desc='" + std::string(XMLUtil::kMaxTextBytes, 'x') + "'/></root>";
    // Entities a DTD declares are not expanded: the reference stays as it was written.
    const std::string laughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol9 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY ext SYSTEM "file:///etc/passwd">
]>
<root><item id="1" desc="&lol9;"/><item id="2" desc="&ext;"/></root>)";
    ShipTables({{"deep.xml", deep}, {"huge.xml", huge}, {"laughs.xml", laughs}});

    Testing::LogCapture log;
    ConfigFile<ResourceRow> d("deep");
    ConfigFile<ResourceRow> h("huge");
    EXPECT_TRUE(d.GetAllItems().empty());
    EXPECT_TRUE(h.GetAllItems().empty());
    const auto errors = Errors(log);
    // Each refused table logs two entries, the reason and then the missing document, so the
    // reasons are at 0 and 2.
    ASSERT_EQ(errors.size(), 4u);
    // 64 opening tags of three characters fill columns 1 to 192. The 65th starts at column 193 and
    // its name at 194, so parsing stops there and never reaches the remaining levels.
    EXPECT_EQ(
        errors[0],
        "get xml cfg error, exp:  elements nested deeper than 64 levels at line 1, column 194 path: deep");
    EXPECT_EQ(errors[2], "get xml cfg error, exp:  the XML text is " + std::to_string(huge.size()) +
                             " bytes, more than the 16777216 a table may have path: huge");

    ConfigFile<ResourceRow> l("laughs");
    ASSERT_EQ(l.GetAllItems().size(), 2u);
    // The document itself is accepted and both rows load; only the references stay unexpanded, so
    // no file content reaches the second row.
    EXPECT_EQ(l.GetItem("1")->desc, "&lol9;");
    EXPECT_EQ(l.GetItem("2")->desc, "&ext;");
}

TEST_F(ConfigFileTest, ATableFileNamesItselfWhenItHasNoRows) {
    dir.Write("tables/t.xml", "<root/>");
    // A document read from a file carries its name into the error below; for one from a bundle,
    // the same message ends after "file name = ".
    XmlDocumentPtr doc = XMLUtil::getXMLFromFile((dir / "tables/t.xml").string());
    ASSERT_NE(doc, nullptr);
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file;
    EXPECT_FALSE(file.InitFile(*doc));
    // There is a single entry because the "Init Config File Error" line is logged when loading by
    // name, not by InitFile itself.
    EXPECT_THAT(Errors(log), ElementsAre("Cannot find Elements item, file name = t.xml"));
}

}  // namespace
