/*
 * Row types that the configuration tests parse tables into. Each row hands out a ConfigType that
 * maps attribute names to its members; the parser fills the members through it, and OnItemParsed
 * then lets the row finish itself. One type covers the conversions, the other a value derived from
 * a parsed cell.
 */
#pragma once

#include <cstdint>
#include <string>

#include "config/ConfigItem.h"

namespace ConfigTesting {

// Neither value is 0, so a zeroed field would match no declared name.
enum class Kind : std::int32_t { First = 1, Second = 2 };

// A row with a field of every column type, an enumeration, a field the parser cannot fill and a
// count of the parse hooks.
struct AllTypesRow : ConfigItem {
    // The numeric defaults are nonzero so that a test can tell an absent cell, which keeps the
    // default, from an empty one, which becomes 0.
    std::int64_t i64 = -1;
    std::uint64_t u64 = 1;
    std::int32_t id = -1;
    std::uint32_t u32 = 1;
    std::int16_t i16 = -1;
    std::uint16_t u16 = 1;
    std::uint8_t u8 = 1;
    std::int8_t i8 = -1;
    float f = -1;
    double d = -1;
    std::string name = "unset";
    Kind kind = Kind::First;
    bool flag = false;
    // Not registered as a column, so no cell can change the count.
    int parsed = 0;

    std::string GetKey() const override { return std::to_string(id); }
    void OnItemParsed() override { ++parsed; }
    const ConfigType& configType() const override {
        // Built on the first call and shared by every row of this type; it holds member pointers,
        // not addresses within one row.
        static const ConfigType type =
            ConfigType("AllTypesRow")
                .Field("i64", &AllTypesRow::i64)
                .Field("u64", &AllTypesRow::u64)
                .Field("id", &AllTypesRow::id)
                .Field("u32", &AllTypesRow::u32)
                .Field("i16", &AllTypesRow::i16)
                .Field("u16", &AllTypesRow::u16)
                .Field("u8", &AllTypesRow::u8)
                .Field("i8", &AllTypesRow::i8)
                .Field("f", &AllTypesRow::f)
                .Field("d", &AllTypesRow::d)
                .Field("name", &AllTypesRow::name)
                .EnumField("kind", &AllTypesRow::kind, {{"First", Kind::First}, {"Second", Kind::Second}})
                .Field("flag", &AllTypesRow::flag);
        return type;
    }
};

// A row keyed by its id, with a name derived after parsing, like the resource table's.
struct ResourceRow : ConfigItem {
    std::int32_t id = 0;
    std::string editorPath;
    std::string desc;
    std::string name;

    std::string GetKey() const override { return std::to_string(id); }
    void OnItemParsed() override {
        // Keeps what follows the last slash: "ui/icons/Gold.png" gives "Gold.png". Without a slash
        // the whole path is the name, and a path ending in one gives an empty name.
        const std::size_t slash = editorPath.rfind('/');
        name = editorPath.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    const ConfigType& configType() const override {
        // name has no column here because OnItemParsed computes it.
        static const ConfigType type = ConfigType("ResourceRow")
                                           .Field("id", &ResourceRow::id)
                                           .Field("editorPath", &ResourceRow::editorPath)
                                           .Field("desc", &ResourceRow::desc);
        return type;
    }
};

}  // namespace ConfigTesting
