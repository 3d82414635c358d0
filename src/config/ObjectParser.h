#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "config/NumberText.h"
#include "config/TableScan.h"
#include "engine/core/Errors.h"

namespace pugi {
class xml_node;
}

class ConfigItem;

// The column types a row field can have. Fields of other types may be published too; the parser
// leaves them alone.
enum class FieldType : std::uint8_t {
    Int64,
    UInt64,
    Int32,
    UInt32,
    Int16,
    UInt16,
    UInt8,
    Int8,
    Float,
    Double,
    String,
    Enum,
    Unsupported,
};

// A converted cell: the value of one of the converter table's types.
using ConfigValue = std::variant<std::int64_t, std::uint64_t, std::int32_t, std::uint32_t, std::int16_t,
                                 std::uint16_t, std::uint8_t, std::int8_t, float, double, std::string>;

// A cell text that is not a number of the field's type (or is out of its range).
class ConfigConvertError : public Engine::Error {
public:
    explicit ConfigConvertError(const std::string& message) : Engine::Error("config", message) {}
};

template <class M>
constexpr FieldType FieldTypeOf() {
    if constexpr (std::is_same_v<M, std::int64_t>) return FieldType::Int64;
    if constexpr (std::is_same_v<M, std::uint64_t>) return FieldType::UInt64;
    if constexpr (std::is_same_v<M, std::int32_t>) return FieldType::Int32;
    if constexpr (std::is_same_v<M, std::uint32_t>) return FieldType::UInt32;
    if constexpr (std::is_same_v<M, std::int16_t>) return FieldType::Int16;
    if constexpr (std::is_same_v<M, std::uint16_t>) return FieldType::UInt16;
    if constexpr (std::is_same_v<M, std::uint8_t>) return FieldType::UInt8;
    if constexpr (std::is_same_v<M, std::int8_t>) return FieldType::Int8;
    if constexpr (std::is_same_v<M, float>) return FieldType::Float;
    if constexpr (std::is_same_v<M, double>) return FieldType::Double;
    if constexpr (std::is_same_v<M, std::string>) return FieldType::String;
    if constexpr (std::is_enum_v<M>) return FieldType::Enum;
    return FieldType::Unsupported;
}

// The text as a number of type N, or ConfigConvertError with the conversion's message.
template <class N>
N ParseCell(std::string_view text) {
    N value{};
    const ConfigText::NumberError error = ConfigText::ParseNumber(text, value);
    if (error != ConfigText::NumberError::None)
        throw ConfigConvertError(ConfigText::MessageFor(error, ConfigText::TypeName<N>()));
    return value;
}

// One published field of a row type: its column name, its type and how to store into it.
struct ConfigField {
    std::string name;
    FieldType type = FieldType::Unsupported;
    // Converts a cell text with the converter of `type` and stores it (converter types only). Throws
    // ConfigConvertError.
    void (*store)(ConfigItem& row, const ConfigField& field, std::string_view text) = nullptr;
    // Enumerations: the members by name and value, and how to store one.
    std::vector<std::pair<std::string, std::int32_t>> members;
    void (*storeEnum)(ConfigItem& row, const ConfigField& field, std::int32_t value) = nullptr;

    // The row type's member the field stands for, kept as bytes so that one plain function per
    // field type reads it back.
    template <class T, class M>
    void SetMember(M T::*member) {
        static_assert(sizeof(member) <= sizeof(m_member));
        std::memcpy(m_member, &member, sizeof(member));
    }
    template <class T, class M>
    M T::*Member() const {
        M T::*member = nullptr;
        std::memcpy(&member, m_member, sizeof(member));
        return member;
    }

private:
    alignas(std::max_align_t) unsigned char m_member[2 * sizeof(void*)] = {};
};

// The fields a row type publishes, looked up by exact (case-sensitive) name. A row type declares
// each column once:
//     static const ConfigType type = ConfigType("SpriteCfgItem")
//         .Field("name", &SpriteCfgItem::name).Field("resId", &SpriteCfgItem::resId);
class ConfigType {
public:
    explicit ConfigType(std::string name) : m_name(std::move(name)) {}

    template <class T, class M>
    ConfigType& Field(std::string name, M T::*member) {
        static_assert(std::is_base_of_v<ConfigItem, T>, "row types derive from ConfigItem");
        static_assert(!std::is_enum_v<M>, "an enumeration field lists its members: use EnumField");
        ConfigField f;
        f.name = std::move(name);
        f.type = FieldTypeOf<M>();
        f.SetMember(member);
        if constexpr (std::is_same_v<M, std::string>) {
            f.store = [](ConfigItem& row, const ConfigField& field, std::string_view text) {
                static_cast<T&>(row).*field.Member<T, M>() = text;
            };
        } else if constexpr (FieldTypeOf<M>() != FieldType::Unsupported) {
            // The converter table's rule for M, applied straight to the field.
            f.store = [](ConfigItem& row, const ConfigField& field, std::string_view text) {
                static_cast<T&>(row).*field.Member<T, M>() = text.empty() ? M{} : ParseCell<M>(text);
            };
        }
        return Add(std::move(f));
    }

    template <class T, class E>
    ConfigType& EnumField(std::string name, E T::*member, std::vector<std::pair<std::string, E>> members) {
        static_assert(std::is_base_of_v<ConfigItem, T>, "row types derive from ConfigItem");
        static_assert(std::is_enum_v<E>);
        ConfigField f;
        f.name = std::move(name);
        f.type = FieldType::Enum;
        f.SetMember(member);
        for (auto& [memberName, value] : members)
            f.members.emplace_back(std::move(memberName), static_cast<std::int32_t>(value));
        f.storeEnum = [](ConfigItem& row, const ConfigField& field, std::int32_t value) {
            static_cast<T&>(row).*field.Member<T, E>() = static_cast<E>(value);
        };
        return Add(std::move(f));
    }

    const ConfigField* Find(std::string_view name) const;
    const std::string& name() const { return m_name; }
    const std::vector<ConfigField>& fields() const { return m_fields; }

private:
    ConfigType& Add(ConfigField f);
    std::string m_name;
    std::vector<ConfigField> m_fields;
};

// Fills a row from the attributes of its element: each attribute is matched to the field of the
// same name and its text converted with the converter of the field's type.
class ObjectParser {
public:
    enum class Result : std::int32_t { OK = 0, FieldNotExist = 1, InvalidEnum = 2, FormatError = 3 };

    // Text (null: absent) to a value of one field type. Throws ConfigConvertError for a text that is
    // not a number of that type.
    using StringConverter = std::function<ConfigValue(const char* text)>;

    // Answers OK, or FormatError at the first cell that does not convert (the cells before it keep
    // their new values, the rest are not read; lastError tells which).
    static Result Parse(const pugi::xml_node& node, ConfigItem& obj, const ConfigType& type);

    // The fields of a table's columns, matched once: the rows of a table have their columns in the same
    // order, so the field of the n-th cell of the last row is nearly always that of this row's n-th.
    class Columns {
    public:
        const ConfigField* Find(const ConfigType& type, std::size_t index, std::string_view name);

    private:
        const ConfigType* m_type = nullptr;
        std::vector<std::pair<std::string, const ConfigField*>> m_columns;
    };
    // Parse for the cells of a row as a scan of the table's text hands them over, with the field of
    // each cell (null: no field of that name).
    static Result Parse(const TableScan::Cell* cells, const ConfigField* const* fields, std::size_t count,
                        ConfigItem& obj);
    // Stores one cell into its field: false, with lastError set, when the text does not convert.
    static bool StoreCell(ConfigItem& obj, const ConfigField& field, std::string_view name,
                          std::string_view text);

    // The message of the most recent format error on this thread; never cleared.
    static const std::string& lastError();
    static void setLastError(std::string text);

    // The converter of a field type; null for enumerations and unsupported types.
    static const StringConverter* ConverterFor(FieldType type);

    // The value's text converted as a V; an absent value gives V's default. Throws
    // ConfigConvertError for a text that does not convert and std::invalid_argument for a type the
    // converter table does not have.
    template <class V>
    static V GetConvert(std::optional<std::string_view> value) {
        constexpr FieldType type = FieldTypeOf<V>();
        if constexpr (type == FieldType::Unsupported || type == FieldType::Enum) {
            throw std::invalid_argument("no converter for this type");
        } else {
            if (!value) return V{};
            const std::string text(*value);
            return std::get<V>((*ConverterFor(type))(text.c_str()));
        }
    }
    // GetConvert of the element at index, or V's default when index is past the end.
    template <class V>
    static V GetConvert(std::size_t index, const std::vector<std::string>& values) {
        if (index < values.size())
            return GetConvert<V>(std::optional<std::string_view>(values.data()[index]));
        return GetConvert<V>(std::nullopt);
    }

    // A converter that gives N's zero for an absent or empty text and `plain` of the text otherwise.
    template <class N>
    static StringConverter MakeConverter(std::function<N(std::string_view)> plain) {
        return [plain = std::move(plain)](const char* text) -> ConfigValue {
            if (text == nullptr || *text == '\0') return N{};
            return plain(text);
        };
    }

private:
    static const std::array<StringConverter, static_cast<std::size_t>(FieldType::String) + 1>&
    PredefinedConverters();
};
