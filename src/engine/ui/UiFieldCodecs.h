#pragma once

#include <string>

#include "engine/core/ComponentFields.h"
#include "engine/core/EnumNames.h"

namespace Engine {

// Enumerations are written by name in templates ("Sliced", "ScaleWithScreenSize"); a name the table
// does not list is the template's error, listing the names it takes.
template <class E, std::size_t N>
struct UiEnumCodec {
    using Stored = E;
    static E Read(const nlohmann::json& v, FieldReader& r, const EnumName<E> (&table)[N]) {
        std::string names;
        for (const auto& row : table)
            names += std::string(names.empty() ? "" : ", ") + row.name;
        if (!v.is_string()) r.Expected("one of " + names, v);
        auto value = ValueOf(table, v.get_ref<const std::string&>());
        if (!value) r.Fail("\"" + v.get<std::string>() + "\" is none of " + names);
        return *value;
    }
};

}  // namespace Engine

// One line per enumeration: its name table is `table`, a constexpr array of EnumName<E>.
#define HOLLIN_UI_ENUM_CODEC(E, table)                                          \
    template <>                                                                 \
    struct Engine::FieldCodec<E> {                                              \
        using Stored = E;                                                       \
        static std::string TypeName() { return #E; }                            \
        static E Read(const nlohmann::json& v, Engine::FieldReader& r) {        \
            return Engine::UiEnumCodec<E, std::size(table)>::Read(v, r, table); \
        }                                                                       \
        static E Make(E v, const Engine::FieldLinks&) { return v; }             \
    }
