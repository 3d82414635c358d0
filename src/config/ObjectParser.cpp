/*
 * Fills row objects from XML attributes. Parse walks the attributes in order, finds the published
 * field for each through a per-thread column cache, and lets that field's own closure convert and
 * store the text. A cell that fails to convert arrives as ConfigConvertError and leaves as
 * FormatError plus a per-thread message. The converter table is a second route to the same number
 * rules, used by GetConvert rather than by Parse.
 */
#include "config/ObjectParser.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "config/ConfigItem.h"
#include "config/NumberText.h"

namespace {

template <class N>
ObjectParser::StringConverter NumberConverter() {
    return ObjectParser::MakeConverter<N>(std::function<N(std::string_view)>(&ParseCell<N>));
}

// An enumeration text: a member's exact name, or the decimal value of one of its members.
const std::pair<std::string, std::int32_t>* FindMember(const ConfigField& field, std::string_view text) {
    for (const auto& member : field.members) {
        if (member.first == text) return &member;
    }
    // Names are tried first, then the whole text as a plain decimal. With members A=1 and B=2, "2"
    // finds B, while "3", "2x" and an empty text find nothing.
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return nullptr;
    for (const auto& member : field.members) {
        if (member.second == value) return &member;
    }
    return nullptr;
}

thread_local std::string t_lastError;

// The rows of a table have their columns in the same order, so the field found for the n-th
// attribute of the last row is nearly always the one for the n-th attribute of this row.
struct ColumnCache {
    const ConfigType* type = nullptr;
    std::vector<std::pair<std::string, const ConfigField*>> columns;

    const ConfigField* Find(const ConfigType& t, std::size_t index, const char* name) {
        // The cached pointers lead into the type's field vector and outlive the call, so a type
        // must stay alive and gain no fields once rows are parsed with it.
        if (type != &t) {
            type = &t;
            columns.clear();
        }
        // The name is compared even at a known position, so a row that omits or reorders columns
        // still gets the right field, just by a slower search. Unpublished names are cached too,
        // as null.
        if (index < columns.size() && std::strcmp(columns[index].first.c_str(), name) == 0)
            return columns[index].second;
        const ConfigField* field = t.Find(name);
        if (index < 64) {  // rows of hundreds of columns are looked up without the cache
            if (columns.size() <= index) columns.resize(index + 1);
            columns[index] = {name, field};
        }
        return field;
    }
};

thread_local ColumnCache t_columns;

}  // namespace

ConfigType& ConfigType::Add(ConfigField f) {
    // A repeated name replaces the earlier field in place, which keeps names unique for Find.
    for (ConfigField& existing : m_fields) {
        if (existing.name == f.name) {
            existing = std::move(f);
            return *this;
        }
    }
    m_fields.push_back(std::move(f));
    return *this;
}

const ConfigField* ConfigType::Find(std::string_view name) const {
    for (const ConfigField& f : m_fields) {
        if (f.name.size() == name.size() && std::memcmp(f.name.data(), name.data(), name.size()) == 0)
            return &f;
    }
    return nullptr;
}

const std::array<ObjectParser::StringConverter, static_cast<std::size_t>(FieldType::String) + 1>&
ObjectParser::PredefinedConverters() {
    // The entries must stand in the order of FieldType from Int64 to String, because ConverterFor
    // uses the enumerator as the index.
    static const std::array<StringConverter, static_cast<std::size_t>(FieldType::String) + 1> table = {
        NumberConverter<std::int64_t>(),
        NumberConverter<std::uint64_t>(),
        NumberConverter<std::int32_t>(),
        NumberConverter<std::uint32_t>(),
        NumberConverter<std::int16_t>(),
        NumberConverter<std::uint16_t>(),
        NumberConverter<std::uint8_t>(),
        NumberConverter<std::int8_t>(),
        NumberConverter<float>(),
        NumberConverter<double>(),
        [](const char* text) -> ConfigValue { return std::string(text ? text : ""); },
    };
    return table;
}

const ObjectParser::StringConverter* ObjectParser::ConverterFor(FieldType type) {
    // Enum and Unsupported come after String in FieldType and would index past the end of the
    // table.
    if (type > FieldType::String) return nullptr;
    return &PredefinedConverters()[static_cast<std::size_t>(type)];
}

const std::string& ObjectParser::lastError() {
    return t_lastError;
}

void ObjectParser::setLastError(std::string text) {
    t_lastError = std::move(text);
}

ObjectParser::Result ObjectParser::Parse(const pugi::xml_node& node, ConfigItem& obj,
                                         const ConfigType& type) {
    std::size_t index = 0;
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute(), ++index) {
        const ConfigField* field = t_columns.Find(type, index, attr.name());
        if (field == nullptr) continue;
        const char* text = attr.value();
        if (field->type <= FieldType::String) {
            try {
                field->assign(obj, text);
            } catch (const ConfigConvertError& e) {
                setLastError(fmt::format("format error for field {0}, value is {1}, error message = {2}",
                                         attr.name(), text, e.what()));
                return Result::FormatError;
            }
        } else if (field->type == FieldType::Enum && *text != '\0') {
            if (const auto* member = FindMember(*field, text)) field->storeEnum(obj, member->second);
        }
    }
    return Result::OK;
}
