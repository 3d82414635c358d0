// A configuration table as it comes out of a bundle: any bytes either load (possibly with logged row
// errors) or are refused with XmlError; the reader walks whatever parsed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ConfigFile.h"
#include "config/XMLUtil.h"
#include "engine/core/Debug.h"

namespace {

// The values leave a gap from 1 to 6, so a number can fit the underlying type and still match no
// enumerator.
enum class Slot : std::int32_t { Low = 0, High = 7 };

struct FuzzRow : ConfigItem {
    std::int32_t id = 0;
    std::uint8_t small = 0;
    std::int64_t big = 0;
    double weight = 0;
    float scale = 0;
    std::string name;
    Slot slot = Slot::Low;

    // Rows that share an id but differ in name get different keys: id 3 with name "ab" gives "3",
    // then KeySpan, then "ab".
    std::string GetKey() const override { return std::to_string(id) + std::string(KeySpan) + name; }
    const ConfigType& configType() const override {
        // Built on the first call and shared by every row after that.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression silences the console once per process, on the first input.
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    // A view without a copy or a terminating null, so the length must travel with it.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlDocumentPtr doc;
    try {
        doc = XMLUtil::getXMLFromString(text);
    } catch (const XmlError&) {
        return 0;
    }
    ConfigFile<FuzzRow> table;
    // Outside the try block: an XmlError escaping from here ends the run as a finding.
    table.InitFile(*doc);
    for (const auto& [key, row] : table.GetAllItems()) {
        // Lookup by key must return the very object stored under it, not merely an equal row.
        if (table.GetItem(key) != row.get()) __builtin_trap();
    }
    XmlReader reader(doc);
    while (reader.Read()) {
        if (XMLUtil::filterElement(reader)) continue;
        // Caught per element, so one unreadable number does not stop the walk.
        try {
            (void)XMLUtil::tryGetInt32(reader, "id", -1);
            (void)XMLUtil::tryGetFloat(reader, "scale", 0);
        } catch (const XmlError&) {
        }
    }
    return 0;
}
