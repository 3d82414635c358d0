/*
 * Checks how the XML helpers find, read and write configuration tables, and how a text offset
 * becomes a line number. Input comes from files the test writes, inline strings or a shipped
 * bundle, and is read either as a whole pugi document or through a forward reader that Read()
 * moves from node to node. A missing source gives null and a log entry. Malformed text throws from
 * getXMLFromFile but becomes null and a logged error when it comes from the bundle.
 */
#include "config/XMLUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigFixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class XMLUtilTest : public ConfigTesting::ConfigTest {};

TEST_F(XMLUtilTest, FileNamesGetTheirExtension) {
    dir.Write("cfg/table.bytes", "<root><item id='1'/></root>");
    dir.Write("cfg/other.xml", "<root/>");
    const std::string base = (dir / "cfg").string() + "/";
    EXPECT_NE(XMLUtil::getXMLFromFile(base + "table"), nullptr);
    EXPECT_NE(XMLUtil::getXMLFromFile(base + "other.xml"), nullptr);
    EXPECT_NE(XMLUtil::GetXMLFromFile(base + "table.bytes"), nullptr);

    // Capturing starts after the successful lookups, so the entries belong to the two failures
    // below, in call order. Both helpers log the same message text and differ in severity: a
    // warning from getXMLFromFile, an error from GetXMLFromFile.
    Testing::LogCapture log;
    EXPECT_EQ(XMLUtil::getXMLFromFile(base + "other"), nullptr);  // looks for other.bytes
    EXPECT_EQ(XMLUtil::GetXMLFromFile(base + "missing.xml"), nullptr);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, Engine::LogType::Warning);
    EXPECT_EQ(entries[0].text, "getXMLFromFile error, file not exist. Path: " + base + "other.bytes");
    EXPECT_EQ(entries[1].type, Engine::LogType::Error);
    EXPECT_EQ(entries[1].text, "getXMLFromFile error, file not exist. Path: " + base + "missing.xml");

    // A file that exists but does not parse throws, so a null result from getXMLFromFile and a
    // syntax error stay distinguishable.
    dir.Write("cfg/bad.xml", "<root><item></root>");
    EXPECT_THROW(XMLUtil::getXMLFromFile(base + "bad.xml"), XmlError);
}

// Every node the reader visits, as kind:name(depth).
std::vector<std::string> Walk(XmlReader& reader) {
    std::vector<std::string> out;
    while (reader.Read()) {
        std::ostringstream s;
        switch (reader.nodeType()) {
            case XmlReader::NodeType::Element:
                // An empty element gets its own label because no EndElement follows it; code that
                // pairs starts with ends must test IsEmptyElement().
                s << (reader.IsEmptyElement() ? "empty:" : "start:") << reader.Name();
                break;
            case XmlReader::NodeType::EndElement:
                s << "end:" << reader.Name();
                break;
            case XmlReader::NodeType::Text:
                s << "text:" << reader.Value();
                break;
            case XmlReader::NodeType::None:
                s << "none";
                break;
        }
        s << "(" << reader.Depth() << ")";
        out.push_back(s.str());
    }
    return out;
}

TEST_F(XMLUtilTest, TheReaderVisitsNodesInDocumentOrder) {
    auto reader = XMLUtil::GetXMLFromString(
        "<?xml version='1.0'?><!-- c --><root>\n  <item key='1'/>\n  <group><item key='2'>hi</item></group>"
        "<![CDATA[raw]]></root>");
    ASSERT_NE(reader, nullptr);
    // The declaration, the comment and the whitespace between tags produce no node, and CDATA
    // arrives as plain text. An end has the depth of its start, and text lies one deeper than its
    // element: root 0, group 1, item 2, so "hi" is at 3.
    EXPECT_THAT(Walk(*reader),
                ElementsAre("start:root(0)", "empty:item(1)", "start:group(1)", "start:item(2)", "text:hi(3)",
                            "end:item(2)", "end:group(1)", "text:raw(1)", "end:root(0)"));
    EXPECT_TRUE(reader->eof());
    EXPECT_FALSE(reader->Read());

    // The loop the localisation table is read with: items only, their cells by name.
    auto rows = XMLUtil::GetXMLFromString("<r><item key='7' english='Hi'/><x key='8'/><item/></r>");
    std::vector<std::string> seen;
    while (rows->Read()) {
        // True means skip: it drops r, x and the closing tag, so key 8 is not seen. The bare item
        // passes and falls back to both defaults, giving "-1=".
        if (XMLUtil::filterElement(*rows)) continue;
        seen.push_back(std::to_string(XMLUtil::tryGetInt32(*rows, "key", -1)) + "=" +
                       XMLUtil::tryGetString(*rows, "english", ""));
    }
    EXPECT_THAT(seen, ElementsAre("7=Hi", "-1="));
}

TEST_F(XMLUtilTest, CellsInXmlNumberSyntax) {
    auto doc = XMLUtil::getXMLFromString(
        "<item a=' -12 ' b='+7' c='1.25e2' d='INF' e='-INF' f='NaN' g='12a' h='3000000000' i='1,5' j=''/>");
    const pugi::xml_node item = doc->child("item");
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "a", 0), -12);
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "b", 0), 7);
    EXPECT_EQ(XMLUtil::tryGetInt32(item, "missing", 99), 99);
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "c", 0), 125.0f);
    // isinf accepts either sign, so the negative case is checked by comparison on the next line.
    // NaN needs isnan, since it compares unequal even to itself.
    EXPECT_TRUE(std::isinf(XMLUtil::tryGetFloat(item, "d", 0)));
    EXPECT_LT(XMLUtil::tryGetFloat(item, "e", 0), 0);
    EXPECT_TRUE(std::isnan(XMLUtil::tryGetFloat(item, "f", 0)));
    EXPECT_EQ(XMLUtil::tryGetFloat(item, "missing", 0.5f), 0.5f);
    // An attribute that is present but empty counts as a value; the default is for absent
    // attributes.
    EXPECT_EQ(XMLUtil::tryGetString(item, "j", "default"), "");
    EXPECT_EQ(XMLUtil::tryGetString(item, "missing", "default"), "default");
    // Present but unusable numbers throw instead of yielding the default: a trailing letter,
    // 3000000000 above the int32 maximum of 2147483647, and an empty string.
    for (const char* bad : {"g", "h", "j"})
        EXPECT_THROW(XMLUtil::tryGetInt32(item, bad, 0), XmlError) << bad;
    EXPECT_THROW(XMLUtil::tryGetFloat(item, "i", 0), XmlError);
    // The loop above already requires this call to throw, so here it is enough to check that the
    // message quotes the offending text.
    try {
        XMLUtil::tryGetInt32(item, "g", 0);
    } catch (const XmlError& e) {
        EXPECT_THAT(e.what(), HasSubstr("'12a'"));
    }
}

TEST_F(XMLUtilTest, WritingAttributes) {
    pugi::xml_document doc;
    pugi::xml_node item = doc.append_child("item");
    // The last argument decides what an empty or absent value does: with false the attribute is
    // written as "", with true it is removed, or not created if it was not there.
    XMLUtil::SetXmlAttribute(item, "a", "1", true);
    XMLUtil::SetXmlAttribute(item, "b", "", false);
    XMLUtil::SetXmlAttribute(item, "c", std::nullopt, false);
    XMLUtil::WriteXmlAttributes(doc, item, "d", "x");
    // Writing the same name again replaces the value; a second d attribute would show in the
    // output below.
    XMLUtil::WriteXmlAttributes(doc, item, "d", "y");
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(out.str(), R"(<item a="1" b="" c="" d="y"/>)");

    XMLUtil::SetXmlAttribute(item, "a", "", true);
    XMLUtil::SetXmlAttribute(item, "b", std::nullopt, true);
    XMLUtil::SetXmlAttribute(item, "never", std::nullopt, true);
    std::ostringstream after;
    doc.save(after, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(after.str(), R"(<item c="" d="y"/>)");
}

TEST_F(XMLUtilTest, ReadersFromTheConfigurationBundle) {
    ShipTables({{"i18nAppStrings.xml", "<root><item key='1' english='One'/></root>"}, {"bad.xml", "<root"}});
    auto reader = XMLUtil::GetXmlCfgByReader("i18nAppStrings");
    ASSERT_NE(reader, nullptr);
    // The first Read() lands on root, the second on the item whose cells are read next.
    ASSERT_TRUE(reader->Read() && reader->Read());
    EXPECT_EQ(XMLUtil::tryGetString(*reader, "english", ""), "One");

    Testing::LogCapture log;
    EXPECT_EQ(XMLUtil::GetXmlCfgByReader("bad"), nullptr);
    EXPECT_EQ(XMLUtil::GetXmlCfgByReader("none"), nullptr);
    EXPECT_THAT(Errors(log), ElementsAre(HasSubstr("get xml cfg error, exp:  "),
                                         "getXMLFromAssetBundle textAsset == null"));
}

}  // namespace

namespace {

// Line numbers come from an index of the text's line starts, built once: the same answers as counting
// the line breaks before the offset, at every kind of place.
TEST(XmlLineIndexTest, LineOfOffsets) {
    struct Case {
        const char* text;
        std::ptrdiff_t offset;
        std::size_t line;
    };
    const Case cases[] = {
        {"", 0, 1},
        {"", 5, 1},
        {"abc", -4, 1},
        {"abc", 2, 1},
        {"a\nb", 1, 1},  // the break itself ends line 1
        {"a\nb", 2, 2},
        {"a\nb", 99, 2},  // past the end: the last line
        {"a\n", 2, 2},    // a text ending in a break has an empty last line
        {"\n\n\n", 0, 1},
        {"\n\n\n", 3, 4},
        {"a\r\nb\r\nc", 6, 3},        // Windows line ends count once
        {"one\r\ntwo\rthree", 9, 2},  // a lone carriage return is no line break
    };
    for (const Case& c : cases) {
        const XmlLineIndex index(c.text);
        EXPECT_EQ(index.LineOf(c.offset), c.line) << '"' << c.text << "\" at " << c.offset;
    }
    // Every offset of a longer text, against a count made by hand.
    std::string text;
    // Line lengths cycle from 0 to 6 and every third line ends in \r\n, which mixes empty lines
    // with both kinds of line end.
    for (int i = 0; i < 200; ++i)
        text += std::string(static_cast<std::size_t>(i % 7), 'x') + (i % 3 ? "\n" : "\r\n");
    const XmlLineIndex index(text);
    std::size_t line = 1;
    // The loop includes the offset just past the text. The count rises after the check, because a
    // break still belongs to the line it ends.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        ASSERT_EQ(index.LineOf(static_cast<std::ptrdiff_t>(at)), line) << at;
        if (at < text.size() && text[at] == '\n') ++line;
    }
    // 200 breaks, plus the empty line after the last one.
    EXPECT_EQ(index.lineCount(), 201u);
}

}  // namespace
