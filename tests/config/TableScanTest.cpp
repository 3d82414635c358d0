/*
 * Holds the one-pass table scan to the parsed document: when Scan reports Read, its rows must
 * equal the attributes of the document's item elements, in order. Collect gathers what the scan
 * delivers, DocumentRows builds the same shape from the parsed XML, and ScanAndCompare sets the
 * two side by side. Declined is a proper answer, not a failure, and then the rows are not
 * compared. The tests cover texts to be read, texts to be declined, the same-columns flag and real
 * tables.
 */
#include "config/TableScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/XMLUtil.h"

namespace {

using Cells = std::vector<std::pair<std::string, std::string>>;

struct Collect final : TableScan::RowSink {
    std::vector<Cells> rows;
    std::size_t sameColumns = 0;  // rows said to have the last row's column names
    void Row(const TableScan::Cell* cells, std::size_t count, std::size_t, bool same) override {
        Cells row;
        for (std::size_t i = 0; i < count; ++i)
            row.emplace_back(cells[i].name, cells[i].value);
        // This check has to come before the push_back below, while rows.back() is still the
        // previous row; after it, the row would be compared with itself.
        if (same) {
            ++sameColumns;
            EXPECT_FALSE(rows.empty()) << "the first row has no row before it";
            // EXPECT_FALSE records a failure and carries on, so the guard is still needed: back()
            // on an empty vector is undefined.
            if (!rows.empty()) {
                std::vector<std::string> mine, last;
                for (const auto& cell : row)
                    mine.push_back(cell.first);
                for (const auto& cell : rows.back())
                    last.push_back(cell.first);
                EXPECT_EQ(mine, last) << "said to have the last row's columns";
            }
        }
        rows.push_back(std::move(row));
    }
};

// The rows as the parsed document has them: every "item" element's attributes in order.
std::vector<Cells> DocumentRows(std::string_view text) {
    // A text the document refuses throws XmlError from here, which ScanAndCompare catches.
    const XmlDocumentPtr doc = XMLUtil::getXMLFromString(text);
    std::vector<Cells> rows;
    for (const pugi::xml_node& item : XMLUtil::ItemElements(*doc)) {
        Cells& row = rows.emplace_back();
        // The handle after the last attribute is empty and ends the loop. Repeated names stay
        // separate cells, so id='1' id='2' gives two.
        for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
            row.emplace_back(a.name(), a.value());
    }
    return rows;
}

// Puts the rows into one string so that a mismatch prints both sides whole: two rows read
// "[id=1;name=one;][id=2;name=two;]", and a row without cells is "[]".
std::string Show(const std::vector<Cells>& rows) {
    std::ostringstream s;
    for (const Cells& row : rows) {
        s << "[";
        for (const auto& [name, value] : row)
            s << name << "=" << value << ";";
        s << "]";
    }
    return s.str();
}

// What the scan makes of the text, checked against the document: a text it reads must give the
// document's rows exactly.
TableScan::Outcome ScanAndCompare(const std::string& text, const std::string& what) {
    Collect scanned;
    const TableScan::Outcome outcome = TableScan::Scan(text, scanned);
    if (outcome == TableScan::Outcome::Read) {
        std::vector<Cells> expected;
        try {
            expected = DocumentRows(text);
        } catch (const XmlError& e) {
            // The scan may be stricter than the document but not more lenient, so reading a
            // refused text is a failure in itself.
            ADD_FAILURE() << what << ": read in one pass, but the document refuses it: " << e.what();
            return outcome;
        }
        EXPECT_EQ(Show(scanned.rows), Show(expected)) << what;
    }
    return outcome;
}

TEST(TableScanTest, TheTextsItReadsGiveTheDocumentsRows) {
    // The first table gives rows 1, 2, 3 and 4: an item inside a group or another item counts,
    // while 9 and 8 are mere text in a CDATA section and a comment.
    const std::pair<const char*, std::string> cases[] = {
        {"a table", R"(<?xml version="1.0" encoding="utf-8"?>
<!-- the table -->
<root>
  <item id="1" name="one"/>
  <group note="not a row"><item id='2' name='two' /></group>
  <item id="3">text <![CDATA[<item id="9"/>]]><item id="4"/><!-- <item id="8"/> --></item>
</root>
)"},
        {"entities and quotes",
         R"(<r><item a="x &amp; y &lt;&gt; &quot;q&quot; &apos;" b='say "hi"' c="it's"/></r>)"},
        {"tabs and line breaks in values", "<r><item a=\"one\ttwo\nthree\" b='\n'/></r>"},
        {"empty values and odd names", "<r><item a='' x-y.z='1' ns:c='2' _d='3'/></r>"},
        {"a row as the top element", "\n  <item id='1'/>\n"},
        {"a byte order mark", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><r><item id='1'/></r>"},
        {"spaces in tags", "<r  >\n<item\n\tid='1'\r\n  /></r\n>"},
        {"a repeated column", "<r><item id='1' id='2'/></r>"},
        {"UTF-8 text", "<r><item name='\xE4\xBD\xA0\xE5\xA5\xBD'/></r>"},
        {"no declaration, rows with content", "<r><item id='1'><item id='2'>x</item></item></r>"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ(ScanAndCompare(text, what), TableScan::Outcome::Read) << what;
}

// The scan hands over whatever lies outside its narrow form, whether well-formed or not: a
// character reference is legal XML, a mismatched end tag is not.
TEST(TableScanTest, LeavesTheRestToTheDocument) {
    std::string deep = "<r>";
    // With r and seventy elements around it, the item lies at level 72.
    for (int i = 0; i < 70; ++i)
        deep += "<a>";
    deep += "<item id='1'/>";
    for (int i = 0; i < 70; ++i)
        deep += "</a>";
    deep += "</r>";
    // Texts with zero bytes are built with a length, since a string made from the pointer alone
    // ends at the first zero: the 31 bytes of the comment case would shrink to 8. In the "too
    // large" case the value alone has kMaxTextBytes characters, so the tags push the text over.
    const std::pair<const char*, std::string> cases[] = {
        {"a character reference", "<r><item a='&#65;'/></r>"},
        {"an entity of its own", "<r><item a='&lol;'/></r>"},
        {"a document type", "<!DOCTYPE r><r><item id='1'/></r>"},
        {"Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r><item name='\xE9'/></r>"},
        {"UTF-16", std::string("\xFF\xFE<\0r\0>\0<\0/\0r\0>\0", 16)},
        {"a carriage return in a value", "<r><item a='x\r\ny'/></r>"},
        {"a '<' in a value", "<r><item a='<'/></r>"},
        {"a zero byte", std::string("<r><item id='1'/>\0</r>", 23)},
        {"a zero byte in a comment", std::string("<r><!-- \0 --><item id='1'/></r>", 31)},
        {"a zero byte in CDATA", std::string("<r><![CDATA[\0]]><item id='1'/></r>", 34)},
        {"a processing instruction", "<r><?pi x?><item id='1'/></r>"},
        {"two top elements", "<r/><r/>"},
        {"text outside the top element", "<r/>x"},
        {"a mismatched end tag", "<r><item id='1'></r>"},
        {"an unterminated text", "<r><item id='1'/>"},
        {"no element", "<!-- none -->"},
        {"too deep", deep},
        {"spaces around '='", "<r><item id = '1'/></r>"},
        {"attributes without a space between", "<r><item a='1'b='2'/></r>"},
        {"an unquoted value", "<r><item a=1/></r>"},
        {"a name outside ASCII", "<r><\xC3\xA9 a='1'/></r>"},
        {"too large", "<r a='" + std::string(XMLUtil::kMaxTextBytes, 'x') + "'/>"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ(ScanAndCompare(text, what), TableScan::Outcome::Declined) << what;
}

// Rows with the columns of the row before are told so, and only those: the load matches their cells to
// fields once.
TEST(TableScanTest, TellsWhichRowsHaveTheLastRowsColumns) {
    // Names and their order must both match the row directly before. Row 5 has the columns of row
    // 3 but follows "nam", so it does not count; row 8 does, as its entity affects the value
    // alone; row 9 drops x and swaps the other two.
    Collect rows;
    ASSERT_EQ(
        TableScan::Scan("<r><item/><item id='1' name='a'/><item id='2' name='b'/><item id='3' nam='c'/>"
                        "<item id='4' name='d'/><item id='5'/><item id='6' name='e' x='1'/>"
                        "<item id='7' name='f' x='&amp;'/><item name='g' id='8'/><item name='h' id='9'/></r>",
                        rows),
        TableScan::Outcome::Read);
    ASSERT_EQ(rows.rows.size(), 10u);
    EXPECT_EQ(rows.sameColumns, 3u);  // rows 3, 8 and 10
}

// The example game's tables are what real tables look like: each reads in one pass.
TEST(TableScanTest, TheDemoTablesReadInOnePass) {
    // The folder is found from this source file's path, so that path must still resolve when the
    // test runs.
    const std::filesystem::path dir =
        std::filesystem::path(__FILE__).parent_path() / "../../examples/demo/config";
    int tables = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        // Binary mode keeps line ends as stored, which matters because a carriage return inside a
        // value makes the scan decline.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ScanAndCompare(text, entry.path().filename().string()), TableScan::Outcome::Read)
            << entry.path();
        ++tables;
    }
    // Without this count, a folder holding no tables would pass with nothing checked.
    EXPECT_GE(tables, 3);
}

}  // namespace
