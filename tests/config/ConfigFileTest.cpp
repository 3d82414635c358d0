/*
 * Checks how a table of typed rows is loaded from XML, by name from the configuration bundle, from
 * a parsed document or straight from text. Most tests ship small tables, load them under a log
 * capture and compare keys, cells and the exact errors logged. Reading text has two ways that must
 * agree: one pass over the characters and, where that declines, the parsed document. Later tests
 * cover that agreement, the moving of tables with their rows, and row types that parse their own
 * element.
 */
#include "config/ConfigFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigFixture.h"
#include "config/Rows.h"

using ConfigTesting::AllTypesRow;
using ConfigTesting::ResourceRow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ConfigFileTest : public ConfigTesting::ConfigTest {};

// The ids are out of order and one row is nested, so document order cannot be mistaken for key
// order and rows below a group must be found. The note attribute has no matching field in the row
// type.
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
    // The table has no name cell here; the value is the last part of editorPath.
    EXPECT_EQ(row->name, "Panel.prefab");  // derived after parsing
    EXPECT_EQ(file.GetItem("4"), nullptr);
    EXPECT_EQ(file.GetItem(""), nullptr);
}

TEST_F(ConfigFileTest, TheFirstRowOfAKeyWins) {
    ShipTables({{"resources.xml", R"(<root><item id="1" desc="first"/><item id="1" desc="second"/>
                                       <item id="2" desc="other"/></root>)"}});
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file("resources");
    // A repeated key costs one logged error, and loading goes on with the rows after it.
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
    // In the second case the ids x2 and 4z both leave id at 0, so the second of them is reported
    // as a repeated key. That error comes first, because the cell errors are collected and logged
    // as one entry after the rows are read.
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
        // Ships a new text under the same name each round, and the table made below must load that
        // text and not the one before.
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
        // Two errors are logged, the parser's own with line and path, then the general one that no
        // document came back.
        const auto errors = Errors(log);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_THAT(errors[0], HasSubstr("get xml cfg error, exp:  "));
        EXPECT_THAT(errors[0], HasSubstr("at line 3"));
        EXPECT_THAT(errors[0], HasSubstr(" path: broken"));
        EXPECT_EQ(errors[1], "Read Cfg Error, null == doc, path: broken");
        // The first row was well formed, but a document that fails to parse gives no rows at all.
        EXPECT_EQ(file.GetItem("1"), nullptr);
    }
    {
        Testing::LogCapture log;
        ConfigFile<ResourceRow> file("empty");  // an empty text is no document
        EXPECT_THAT(Errors(log), ElementsAre("Read Cfg Error, null == doc, path: empty"));
    }
    // Without a bundle the first error names the bundle; for the absent table above it named the
    // text asset.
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
    // The desc cell alone is as long as the limit, so the markup around it takes the text over by
    // 35 bytes.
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
    // Each refused table logs two errors, the cause and then the missing document, so the causes
    // stand at 0 and 2.
    ASSERT_EQ(errors.size(), 4u);
    // 64 opening tags of three characters fill 192 columns; the 65th starts at 193 and its name
    // stands at 194.
    EXPECT_EQ(
        errors[0],
        "get xml cfg error, exp:  elements nested deeper than 64 levels at line 1, column 194 path: deep");
    EXPECT_EQ(errors[2], "get xml cfg error, exp:  the XML text is " + std::to_string(huge.size()) +
                             " bytes, more than the 16777216 a table may have path: huge");

    ConfigFile<ResourceRow> l("laughs");
    ASSERT_EQ(l.GetAllItems().size(), 2u);
    // Expanded, lol9 would be a thousand times lol, 3000 characters. The table still loads: a DTD
    // is no reason to refuse it.
    EXPECT_EQ(l.GetItem("1")->desc, "&lol9;");
    EXPECT_EQ(l.GetItem("2")->desc, "&ext;");
}

TEST_F(ConfigFileTest, ATableFileNamesItselfWhenItHasNoRows) {
    dir.Write("tables/t.xml", "<root/>");
    XmlDocumentPtr doc = XMLUtil::getXMLFromFile((dir / "tables/t.xml").string());
    ASSERT_NE(doc, nullptr);
    Testing::LogCapture log;
    ConfigFile<ResourceRow> file;
    // No name is passed here, so the one in the error comes from the document, which was read from
    // a file.
    EXPECT_FALSE(file.InitFile(*doc));
    EXPECT_THAT(Errors(log), ElementsAre("Cannot find Elements item, file name = t.xml"));
}

// Every field of every row, in table order.
std::string Describe(const ConfigFile<AllTypesRow>& file) {
    std::ostringstream s;
    for (const auto& [key, r] : file.GetAllItems()) {
        // The casts make the 8-bit numbers print as numbers and not as characters, and let the
        // enum be printed.
        s << key << ":" << r->i64 << "," << r->u64 << "," << r->id << "," << r->u32 << "," << r->i16 << ","
          << r->u16 << "," << int(r->u8) << "," << int(r->i8) << "," << r->f << "," << r->d << "," << r->name
          << "," << int(r->kind) << "," << r->flag << "," << r->parsed << "\n";
    }
    return s.str();
}

// The one pass over the text and the parsed document fill the same rows and log the same errors.
TEST_F(ConfigFileTest, ReadingTheTextGivesTheDocumentsRowsAndErrors) {
    // The texts cover a full set of cells, a bad or out-of-range cell with a repeated key, a table
    // without rows, and columns in another order with unknown or empty cells.
    const char* const cases[] = {
        "<root><item id='1' i64='-5' u64='7' u32='8' i16='-9' u16='10' u8='11' i8='-12' f='1.5' d='2.25' "
        "name='a &amp; b' kind='Second' flag='1'/><item id='2' name='x' kind='2'/></root>",
        // A bad cell stops its row; the rows after it load; the later row of a key is dropped.
        "<root><item id='1' name='first'/><item name='kept' id='2x' f='3'/><item id='1' name='again'/>"
        "<item id='3' u8='256'/><item id='4'/></root>",
        "<root><other id='1'/></root>",
        // A row type sees its own columns wherever they stand.
        "<root><item name='n' id='5' comment='c'/><item kind='First' id='6'/><item id='7' d='' f=''/></root>",
    };
    for (const char* text : cases) {
        ObjectParser::setLastError("");
        Testing::LogCapture viaDocument;
        ConfigFile<AllTypesRow> fromDocument;
        const bool documentLoaded = fromDocument.InitFile(*XMLUtil::getXMLFromString(text), "t.xml");
        const std::vector<std::string> documentErrors = Errors(viaDocument);
        const std::string documentError = ObjectParser::lastError();
        // The last error is global, so it is cleared before each way of loading; otherwise the
        // second could pass on what the first left behind.
        ObjectParser::setLastError("");

        Testing::LogCapture viaText;
        ConfigFile<AllTypesRow> fromText;
        EXPECT_EQ(fromText.InitText(text, "t.xml"), documentLoaded) << text;
        EXPECT_EQ(Errors(viaText), documentErrors) << text;
        EXPECT_EQ(ObjectParser::lastError(), documentError) << text;
        EXPECT_EQ(Describe(fromText), Describe(fromDocument)) << text;
        // Two empty tables would compare equal, so a load that reports success must also have
        // produced rows.
        EXPECT_FALSE(Describe(fromText).empty() && documentLoaded) << text;
    }
}

TEST_F(ConfigFileTest, ATextTheOnePassDeclinesLoadsThroughItsDocument) {
    ShipTables({{"t.xml", "<root><item id='1'/><item id='1' desc='x'/><item id='2' desc='&#65;'/></root>"}});
    {
        // The pass read two rows before the character reference: nothing of them stays or is logged twice.
        Testing::LogCapture log;
        ConfigFile<ResourceRow> table("t");
        // The repeated key stands before the reference, so both ways of reading meet it, yet it
        // may be logged only once.
        EXPECT_THAT(Errors(log), ElementsAre("cfg has contains the same key,key:1"));
        EXPECT_THAT(Keys(table), ElementsAre("1", "2"));
        EXPECT_EQ(table.GetItem("2")->desc, "A");
    }
    ConfigFile<ResourceRow> file;
    EXPECT_TRUE(file.InitText("<!DOCTYPE root><root><item id='1' desc='&#65;'/></root>"));
    ASSERT_NE(file.GetItem("1"), nullptr);
    EXPECT_EQ(file.GetItem("1")->desc, "A");
    // Malformed text throws here instead of being logged, and the table keeps the one row it had.
    EXPECT_THROW(file.InitText("<root><item id='2'/>"), XmlError);
    EXPECT_EQ(file.GetAllItems().size(), 1u);
}

// Rows live in blocks of their table: a table moved keeps them where they were, and one moved over
// lets its own go first (the sanitizer run sees any row touched after its block).
TEST_F(ConfigFileTest, ATableMovesWithItsRows) {
    ConfigFile<ResourceRow> a;
    ASSERT_TRUE(a.InitText("<root><item id='1' editorPath='UI/a.png'/><item id='1'/></root>"));
    ConfigFile<ResourceRow> b;
    ASSERT_TRUE(b.InitText("<root><item id='2' editorPath='UI/b.png'/></root>"));
    // Kept to compare addresses: after each move the row must be the same object, not a copy.
    const ResourceRow* row = a.GetItem("1");
    // The target's own row is let go, so key 2 is no longer found below.
    b = std::move(a);
    EXPECT_EQ(b.GetItem("1"), row);
    EXPECT_EQ(b.GetItem("1")->name, "a.png");
    EXPECT_EQ(b.GetItem("2"), nullptr);
    ConfigFile<ResourceRow> c(std::move(b));
    EXPECT_EQ(c.GetItem("1"), row);
    // Assigning an empty table frees the rows, so the row pointer must not be used from here on.
    c = ConfigFile<ResourceRow>();
    EXPECT_TRUE(c.GetAllItems().empty());
}

// A row type that reads its element itself keeps doing so: its table loads through the document.
struct OwnParseRow : ResourceRow {
    // This needs an element of a parsed document, which the pass over plain text does not build.
    bool Parse(const pugi::xml_node& element) override {
        desc = std::string("own:") + element.attribute("desc").value();
        id = element.attribute("id").as_int();
        return true;
    }
};

TEST_F(ConfigFileTest, ARowTypeThatParsesItsElementItselfIsCalled) {
    ConfigFile<OwnParseRow> file;
    EXPECT_TRUE(file.InitText("<root><item id='4' desc='d'/></root>"));
    ASSERT_NE(file.GetItem("4"), nullptr);
    // Only the override writes the prefix, so it shows that the row's own Parse filled the cell.
    EXPECT_EQ(file.GetItem("4")->desc, "own:d");
}

}  // namespace
