// A configuration table as it comes out of a bundle: any bytes either load (possibly with logged row
// errors) or are refused with XmlError; the reader walks whatever parsed. A text the one-pass scan
// reads must be a document with the same rows, cell for cell, and load to the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ConfigFile.h"
#include "config/TableScan.h"
#include "config/XMLUtil.h"
#include "engine/core/Debug.h"

namespace {

enum class Slot : std::int32_t { Low = 0, High = 7 };

// Has a field of each width and kind the row type declares below, so one fuzzed row drives the
// integer, floating, text and enum conversions together.
struct FuzzRow : ConfigItem {
    std::int32_t id = 0;
    std::uint8_t small = 0;
    std::int64_t big = 0;
    double weight = 0;
    float scale = 0;
    std::string name;
    Slot slot = Slot::Low;

    // Joins id and name, so rows sharing an id stay apart while their names differ: id 3 with name
    // a gives 3, KeySpan, a.
    std::string GetKey() const override { return std::to_string(id) + std::string(KeySpan) + name; }
    const ConfigType& configType() const override {
        // Built once, on the first call, and static because callers get a reference to it.
        static const ConfigType type =
            ConfigType("FuzzRow")
                .Field("id", &FuzzRow::id)
                .Field("small", &FuzzRow::small)
                .Field("big", &FuzzRow::big)
                .Field("weight", &FuzzRow::weight)
                .Field("scale", &FuzzRow::scale)
                .Field("name", &FuzzRow::name)
                .EnumField("slot", &FuzzRow::slot, {{"Low", Slot::Low}, {"High", Slot::High}});
        return type;
    }
};

using Cells = std::vector<std::pair<std::string, std::string>>;

struct Collect final : TableScan::RowSink {
    std::vector<Cells> rows;
    void Row(const TableScan::Cell* cells, std::size_t count, std::size_t, bool sameColumns) override {
        Cells row;
        for (std::size_t i = 0; i < count; ++i)
            row.emplace_back(cells[i].name, cells[i].value);
        // The flag claims the same column names in the same order as the row before. This runs
        // before the push, so rows.back() is still that earlier row; a first row can't carry the
        // flag, and the count is checked before indexing by it.
        if (sameColumns) {
            if (rows.empty() || rows.back().size() != count) __builtin_trap();
            for (std::size_t i = 0; i < count; ++i) {
                if (rows.back()[i].first != row[i].first) __builtin_trap();
            }
        }
        rows.push_back(std::move(row));
    }
};

// Keeps attributes in document order, and an item without attributes still adds an empty row, so
// the result lines up with Collect's rows one for one.
std::vector<Cells> DocumentRows(const XmlDocument& doc) {
    std::vector<Cells> rows;
    for (const pugi::xml_node& item : XMLUtil::ItemElements(doc)) {
        Cells& row = rows.emplace_back();
        for (pugi::xml_attribute a = item.first_attribute(); a; a = a.next_attribute())
            row.emplace_back(a.name(), a.value());
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Collect scanned;
    const bool read = TableScan::Scan(text, scanned) == TableScan::Outcome::Read;
    XmlDocumentPtr doc;
    try {
        doc = XMLUtil::getXMLFromString(text);
    } catch (const XmlError&) {
        // The scan may decline a text the parser accepts, but never the reverse.
        if (read) __builtin_trap();
        return 0;
    }
    if (read && scanned.rows != DocumentRows(*doc)) __builtin_trap();
    ConfigFile<FuzzRow> table;
    // Outside the try: bad rows must not throw here, and an escaping exception ends the run as a
    // finding.
    table.InitFile(*doc);
    for (const auto& [key, row] : table.GetAllItems()) {
        // Compares addresses, so a lookup must give the very row listed under that key.
        if (table.GetItem(key) != row.get()) __builtin_trap();
    }
    ConfigFile<FuzzRow> fromText;
    fromText.InitText(text);
    // Equal sizes keep the iterator below, advanced in step with the other table, from running
    // past the end.
    if (fromText.GetAllItems().size() != table.GetAllItems().size()) __builtin_trap();
    auto other = fromText.GetAllItems().begin();
    for (const auto& [key, row] : table.GetAllItems()) {
        const auto& [otherKey, otherRow] = *other++;
        if (key != otherKey || row->slot != otherRow->slot || row->small != otherRow->small) __builtin_trap();
    }
    XmlReader reader(doc);
    while (reader.Read()) {
        if (XMLUtil::filterElement(reader)) continue;
        // Caught per element, so a bad id skips only that element's scale and the walk goes on.
        try {
            (void)XMLUtil::tryGetInt32(reader, "id", -1);
            (void)XMLUtil::tryGetFloat(reader, "scale", 0);
        } catch (const XmlError&) {
        }
    }
    return 0;
}
