#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Number texts as the tables write them: optional white space around, an optional sign, decimal
// digits; floating-point values also take a decimal point and an exponent. The point is always ".".
namespace ConfigText {

enum class NumberError { None, Format, Overflow };

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name of a number type as the error texts give it ("Int32").
template <class N>
constexpr const char* TypeName() {
    if constexpr (std::is_same_v<N, std::int64_t>) return "Int64";
    if constexpr (std::is_same_v<N, std::uint64_t>) return "UInt64";
    if constexpr (std::is_same_v<N, std::int32_t>) return "Int32";
    if constexpr (std::is_same_v<N, std::uint32_t>) return "UInt32";
    if constexpr (std::is_same_v<N, std::int16_t>) return "Int16";
    if constexpr (std::is_same_v<N, std::uint16_t>) return "UInt16";
    if constexpr (std::is_same_v<N, std::uint8_t>) return "Byte";
    if constexpr (std::is_same_v<N, std::int8_t>) return "SByte";
    if constexpr (std::is_same_v<N, float>) return "Single";
    if constexpr (std::is_same_v<N, double>) return "Double";
    return "number";
}

inline std::string MessageFor(NumberError error, const char* typeName) {
    if (error == NumberError::Overflow)
        return std::string("Value was either too large or too small for ") + typeName + ".";
    return "Input string was not in a correct format.";
}

// Parses the whole text as a number of type N. Answers the error kind; `out` is set on success only.
// A plain decimal ("12.25": digits, one point between digits) of few enough digits that the digits as a
// whole number and the power of ten both hold exactly in N: one division then rounds as the general
// conversion does. None for any other text.
template <class N>
std::optional<N> PlainDecimal(std::string_view text) {
    constexpr std::size_t kMaxDigits = std::is_same_v<N, float> ? 7 : 15;
    static_assert(std::numeric_limits<N>::radix == 2 && std::numeric_limits<N>::digits >= 24);
    if (text.empty() || text.size() > kMaxDigits + 1) return std::nullopt;
    std::uint64_t digits = 0;
    std::size_t point = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
        } else if (text[i] == '.' && point == std::string_view::npos && i > 0 && i + 1 < text.size()) {
            point = i;
        } else {
            return std::nullopt;
        }
    }
    if (text.size() - (point == std::string_view::npos ? 0 : 1) > kMaxDigits) return std::nullopt;
    static constexpr N kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const std::size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
    // Signed: the digits are far below its limit, and a signed number converts in one instruction.
    return static_cast<N>(static_cast<std::int64_t>(digits)) / kPowers[decimals];
}

template <class N>
NumberError ParseNumber(std::string_view text, N& out) {
    if constexpr (std::is_floating_point_v<N>) {
        if (const std::optional<N> value = PlainDecimal<N>(text)) {
            out = *value;
            return NumberError::None;
        }
    }
    if constexpr (std::is_integral_v<N>) {
        // Most cells are a few plain digits.
        if (!text.empty() && text.size() <= 18) {
            std::uint64_t value = 0;
            std::size_t i = 0;
            for (; i < text.size(); ++i) {
                const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
                if (digit > 9) break;
                value = value * 10 + digit;
            }
            if (i == text.size()) {
                if (value > static_cast<std::uint64_t>(std::numeric_limits<N>::max()))
                    return NumberError::Overflow;
                out = static_cast<N>(value);
                return NumberError::None;
            }
        }
    }
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return NumberError::Format;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if constexpr (std::is_floating_point_v<N>) {
        // from_chars takes no sign of its own and also reads "inf" and "nan": the tables write digits.
        const char c = s.front();
        if (!((c >= '0' && c <= '9') || c == '.')) return NumberError::Format;
        N value{};
        auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
        if (end != last) return NumberError::Format;
        if (ec == std::errc::result_out_of_range) {
            // Too large is an error; too small to represent reads as the nearest value (zero).
            const double wide = std::strtod(std::string(s).c_str(), nullptr);
            if (std::isinf(wide) || std::fabs(wide) > static_cast<double>(std::numeric_limits<N>::max()))
                return NumberError::Overflow;
            value = static_cast<N>(wide);
        } else if (ec != std::errc()) {
            return NumberError::Format;
        }
        out = negative ? -value : value;
        return NumberError::None;
    } else {
        if (s.front() < '0' || s.front() > '9') return NumberError::Format;
        using U = std::make_unsigned_t<N>;
        std::uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(first, last, magnitude, 10);
        if (end != last) {
            // Digits followed by something else: a format error, even when the digits overflow.
            return NumberError::Format;
        }
        if (ec == std::errc::result_out_of_range) return NumberError::Overflow;
        if constexpr (std::is_signed_v<N>) {
            const std::uint64_t limit = negative
                                            ? static_cast<std::uint64_t>(std::numeric_limits<N>::max()) + 1
                                            : static_cast<std::uint64_t>(std::numeric_limits<N>::max());
            if (magnitude > limit) return NumberError::Overflow;
            out = negative ? static_cast<N>(static_cast<U>(0) - static_cast<U>(magnitude))
                           : static_cast<N>(magnitude);
        } else {
            if (negative && magnitude != 0) return NumberError::Overflow;
            if (magnitude > std::numeric_limits<N>::max()) return NumberError::Overflow;
            out = static_cast<N>(magnitude);
        }
        return NumberError::None;
    }
}

}  // namespace ConfigText
