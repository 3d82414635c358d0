#pragma once

#include <cstdint>
#include <locale>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/core/DisplayLocale.h"
#include "engine/core/Errors.h"

// Composite formatting, the placeholder language the game's tables are written in:
//   "{0}"        the first argument as text
//   "{0,5}"      right-aligned in five characters; "{0,-5}" left-aligned
//   "{0:N2}"     a number with grouped thousands and two decimals, in the given locale
//   "{0:F1}"     fixed point, one decimal; "{0:D3}" an integer of at least three digits;
//   "{0:X}"      an integer in hexadecimal ("x": lower case)
//   "{{", "}}"   a literal brace
// N and F default to two decimals. Decimals are rounded half away from zero on the number's exact
// value. Numbers write the decimal point of the given locale (by default the user's, the one the
// player is shown numbers in), and N its grouping too (a locale that groups nothing, such as "C",
// groups N by thousands with ","). Text and true/false take no format: "{0:N2}" of a text is the text. A
// number argument with an integral value takes D and X.
namespace Composite {

// A float is kept as one: "{0}" writes the shortest text that reads back as the same float.
using Arg = std::variant<std::monostate, bool, std::int64_t, double, float, std::string>;

class FormatError : public Engine::Error {
public:
    explicit FormatError(const std::string& message) : Engine::Error("config", message) {}
};

// Fills format from args. Throws FormatError for a malformed format, a placeholder past the arguments
// or a format specifier that does not fit its argument.
std::string Format(std::string_view format, std::span<const Arg> args,
                   const std::locale& locale = Engine::DisplayLocale());

// The argument a native value makes.
template <class T>
Arg ToArg(const T& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return v;
    } else if constexpr (std::is_integral_v<D>) {
        return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_same_v<D, float>) {
        return v;
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        return std::string(std::string_view(v));
    } else {
        static_assert(std::is_same_v<D, Arg>, "no composite format argument for this type");
        return v;
    }
}

}  // namespace Composite
