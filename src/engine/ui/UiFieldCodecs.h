#pragma once

#include <string>
#include <string_view>

#include "engine/core/ComponentFields.h"
#include "engine/core/EnumNames.h"

namespace Engine::detail {

// What a template author reads in an error about an enumeration field, made from the C++ name:
// "Engine::Image::Type" is an "image type", "Engine::ScaleMode" a "scale mode".
inline std::string UiEnumWhat(std::string_view typeName) {
    if (typeName.starts_with("Engine::")) typeName.remove_prefix(8);
    std::string out;
    char last = ' ';
    for (const char c : typeName) {
        if (c == ':') {
            last = ':';
            continue;
        }
        const bool upper = c >= 'A' && c <= 'Z';
        if ((upper || last == ':') && !out.empty() && out.back() != ' ') out += ' ';
        out += upper ? static_cast<char>(c - 'A' + 'a') : c;
        last = c;
    }
    return out;
}

inline std::string UiEnumAWhat(const std::string& what) {
    const bool vowel =
        !what.empty() && std::string_view("aeiou").find(what.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + what;
}

}  // namespace Engine::detail

// Enumerations are written by name in templates ("Sliced", "ScaleWithScreenSize"). One line per
// enumeration, whose name table is `table`, a constexpr array of EnumName<E>; the reading and the
// error texts are the core's, like every other enumeration field.
#define HOLLIN_UI_ENUM_CODEC(E, table)                                                     \
    template <>                                                                            \
    struct Engine::FieldCodec<E> {                                                         \
        using Stored = E;                                                                  \
        static std::string TypeName() { return Engine::detail::UiEnumWhat(#E) + " name"; } \
        static E Read(const nlohmann::json& v, Engine::FieldReader& r) {                   \
            static const std::string what = Engine::detail::UiEnumWhat(#E);                \
            static const std::string aWhat = Engine::detail::UiEnumAWhat(what);            \
            return r.EnumValue(table, aWhat.c_str(), what.c_str(), v);                     \
        }                                                                                  \
        static E Make(E v, const Engine::FieldLinks&) { return v; }                        \
    }
