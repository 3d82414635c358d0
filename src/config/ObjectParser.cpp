/*
 * Fills a row object's published fields from text cells. The Parse that takes an XML node matches
 * attributes to fields by name through a per-thread column cache and stores them with StoreCell;
 * the Parse that takes cells gets the fields already resolved, one per cell. Both stop at the
 * first cell that does not convert, leave a message in lastError and return FormatError, and the
 * cells stored before it stay in the row. Columns without a field are skipped.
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
    // Names are tried before numbers, so a digit text counts as a value only when no member has it
    // as its name. Where two members share a value, the first listed is found.
    for (const auto& member : field.members) {
        if (member.first == text) return &member;
    }
    std::int32_t value = 0;
    // from_chars skips no white space and takes no plus sign, so " 2" and "+2" match no value.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return nullptr;
    for (const auto& member : field.members) {
        if (member.second == value) return &member;
    }
    return nullptr;
}

// One message per thread, so parses on different threads do not overwrite each other's. Success
// does not clear it: read it only after a FormatError.
thread_local std::string t_lastError;

thread_local ObjectParser::Columns t_columns;

}  // namespace

ConfigType& ConfigType::Add(ConfigField f) {
    // A name stays unique: adding it again replaces the field in its old position. Add every field
    // before the type is first parsed, because Columns remembers fields by the type's address and
    // also remembers that a name had none.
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
    // The entries must stand in the order of the FieldType values, because ConverterFor uses the
    // type's number as the index.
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
    // Types past String, such as Enum, have no converter; the test also keeps the index inside the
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

const ConfigField* ObjectParser::Columns::Find(const ConfigType& type, std::size_t index,
                                               std::string_view name) {
    // The cache serves one type at a time, so parsing rows of another type empties it.
    if (m_type != &type) {
        m_type = &type;
        m_columns.clear();
    }
    // A hit needs the same name at the same position. After a row "id, name, hp", a row "id, hp"
    // finds "name" at index 1, so "hp" is looked up in the type and takes over that slot.
    if (index < m_columns.size() && m_columns[index].first == name) return m_columns[index].second;
    const ConfigField* field = type.Find(name);
    if (index < 64) {  // rows of hundreds of columns are looked up without the cache
        if (m_columns.size() <= index) m_columns.resize(index + 1);
        m_columns[index] = {std::string(name), field};
    }
    return field;
}

bool ObjectParser::StoreCell(ConfigItem& obj, const ConfigField& field, std::string_view name,
                             std::string_view text) {
    if (field.type <= FieldType::String) {
        try {
            field.store(obj, field, text);
        } catch (const ConfigConvertError& e) {
            setLastError(fmt::format("format error for field {0}, value is {1}, error message = {2}", name,
                                     text, e.what()));
            return false;
        }
    } else if (field.type == FieldType::Enum && !text.empty()) {
        // An empty or unknown enumeration text leaves the field as it was and still counts as
        // success.
        if (const auto* member = FindMember(field, text)) field.storeEnum(obj, field, member->second);
    }
    return true;
}

ObjectParser::Result ObjectParser::Parse(const pugi::xml_node& node, ConfigItem& obj,
                                         const ConfigType& type) {
    std::size_t index = 0;
    // The index also advances over attributes without a field, so it remains the column position
    // the cache expects.
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute(), ++index) {
        const char* name = attr.name();
        const ConfigField* field = t_columns.Find(type, index, name);
        if (field != nullptr && !StoreCell(obj, *field, name, attr.value())) return Result::FormatError;
    }
    return Result::OK;
}

ObjectParser::Result ObjectParser::Parse(const TableScan::Cell* cells, const ConfigField* const* fields,
                                         std::size_t count, ConfigItem& obj) {
    // Declared outside the try so that the handler can name the cell that failed.
    std::size_t i = 0;
    try {
        for (; i < count; ++i) {
            const ConfigField* field = fields[i];
            if (field == nullptr) continue;
            const std::string_view text = cells[i].value;
            // The same rules as in StoreCell, with one try around the whole loop; a change to
            // either must be made in both.
            if (field->type <= FieldType::String) {
                field->store(obj, *field, text);
            } else if (field->type == FieldType::Enum && !text.empty()) {
                if (const auto* member = FindMember(*field, text))
                    field->storeEnum(obj, *field, member->second);
            }
        }
    } catch (const ConfigConvertError& e) {
        setLastError(fmt::format("format error for field {0}, value is {1}, error message = {2}",
                                 cells[i].name, cells[i].value, e.what()));
        return Result::FormatError;
    }
    return Result::OK;
}
