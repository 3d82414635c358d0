/*
 * Fills numbered placeholders in a single left-to-right pass over the format. Format reads each
 * placeholder's index, width and specifier, Render turns the chosen argument into text by its type
 * and specifier letter, and Format then pads that text. Rounding, grouping and zero padding work
 * on strings of decimal digits, so no floating-point arithmetic can disturb a result. Bad input
 * ends the pass with a FormatError and the partial output is lost. No state outlives a call.
 */
#include "config/CompositeFormat.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/Utf8.h"

namespace Composite {

namespace {

using Engine::AppendUtf8;

constexpr const char* kBadFormat = "Input string was not in a correct format.";
constexpr const char* kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
constexpr const char* kBadSpecifier = "Format specifier was invalid.";

// Indices, widths and precisions past these are refused: a table text is data, and "{0,999999999}"
// must not allocate a gigabyte.
constexpr std::size_t kMaxIndex = 1000000;
constexpr long kMaxWidth = 1000000;
// Also keeps FixedDigits in range: it reads the digit after the last one kept, and there are 1074
// of them.
constexpr int kMaxPrecision = 99;

// How a locale writes numbers, as UTF-8 texts.
struct NumberStyle {
    std::string decimalPoint = ".";
    std::string groupSeparator = ",";
    // Group sizes as bytes, counted from the right as std::numpunct gives them; the last size
    // repeats.
    std::string grouping = "\3";
};

// The style for N. A locale without grouping gets the defaults as a set, decimal point included,
// so a locale whose decimal point is a comma does not end up with commas in both roles.
NumberStyle StyleOf(const std::locale& locale) {
    NumberStyle style;
    // The wide facet: many locales separate groups with a character outside ASCII (a narrow no-break
    // space), which the narrow facet cannot hold.
    if (!std::has_facet<std::numpunct<wchar_t>>(locale)) return style;
    const auto& punct = std::use_facet<std::numpunct<wchar_t>>(locale);
    const std::string grouping = punct.grouping();
    if (grouping.empty() || grouping[0] <= 0 || grouping[0] == CHAR_MAX) return style;
    style.grouping = grouping;
    style.decimalPoint.clear();
    AppendUtf8(style.decimalPoint, static_cast<char32_t>(punct.decimal_point()));
    style.groupSeparator.clear();
    AppendUtf8(style.groupSeparator, static_cast<char32_t>(punct.thousands_sep()));
    return style;
}

// The decimal point for F and plain numbers, taken from the locale even when it groups nothing,
// unlike in StyleOf.
std::string DecimalPointOf(const std::locale& locale) {
    if (!std::has_facet<std::numpunct<wchar_t>>(locale)) return ".";
    std::string out;
    AppendUtf8(out, static_cast<char32_t>(std::use_facet<std::numpunct<wchar_t>>(locale).decimal_point()));
    return out;
}

// The integer part's digits with the group separators put in, sizes taken from the right.
std::string Group(std::string_view digits, const NumberStyle& style) {
    std::vector<std::size_t> cuts;  // positions from the right where a separator goes
    std::size_t at = 0;
    // Stays on the last size once it is reached. Sizes 3 then 2 cut "12345678" at 3, 5 and 7 from
    // the right, giving "1,23,45,678".
    for (std::size_t g = 0;; g = g + 1 < style.grouping.size() ? g + 1 : g) {
        const int size = static_cast<unsigned char>(style.grouping[g]);
        // A size of zero or CHAR_MAX means that the remaining digits form one group.
        if (size <= 0 || size == CHAR_MAX) break;
        at += static_cast<std::size_t>(size);
        // Stopping at equality too keeps a separator from leading the number: "123" has no cut at
        // 3.
        if (at >= digits.size()) break;
        cuts.push_back(at);
    }
    std::string out;
    // The cuts ascend from the right, but the digits are written from the left, so the cuts are
    // used up from the back.
    std::size_t next = cuts.size();
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t fromRight = digits.size() - i;
        if (next > 0 && cuts[next - 1] == fromRight) {
            out += style.groupSeparator;
            --next;
        }
        out += digits[i];
    }
    return out;
}

// Adds one to a decimal digit string, "199" -> "200", "99" -> "100".
void Increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // Reached only when every digit was a nine and is now zero, so the number grows by one digit.
    digits.insert(digits.begin(), '1');
}

// A non-negative finite value's integer digits and `decimals` fraction digits, rounded half away from
// zero on its exact binary value (every double has a finite decimal expansion of at most 1074 fraction
// digits, so the digit after the cut tells the rounding alone).
std::pair<std::string, std::string> FixedDigits(double magnitude, int decimals) {
    // The exact expansion settles the rounding: 2.5 to no decimals gives "3", while 1.005 to two
    // gives "1.00", because its binary value lies just below 1.005.
    const std::string exact = fmt::format("{:.1074f}", magnitude);
    const std::size_t dot = exact.find('.');
    std::string whole = exact.substr(0, dot);
    std::string fraction = exact.substr(dot + 1);
    const bool up = fraction[static_cast<std::size_t>(decimals)] >= '5';
    std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
    if (up) Increment(kept);
    // Measured after the increment, which may add a digit: 9.96 to one decimal goes from "99" to
    // "100" and splits into "10" and "0".
    const std::size_t wholeSize = kept.size() - static_cast<std::size_t>(decimals);
    return {kept.substr(0, wholeSize), kept.substr(wholeSize)};
}

// A number argument: an integer, or a double.
struct Number {
    bool isInteger = false;
    // Set when real was widened from a float, so that Plain can narrow it again; otherwise 0.1f
    // would show the extra digits of its double value.
    bool isFloat = false;
    std::int64_t integer = 0;
    double real = 0;
};

// The value as an integer, or nothing when it has a fraction, is not finite or does not fit 64
// bits. The range is tested before the cast, since converting a double outside it is undefined.
std::optional<std::int64_t> IntegralValue(const Number& n) {
    if (n.isInteger) return n.integer;
    // -2^63 is exact as a double; 2^63 is one past the range.
    if (std::isfinite(n.real) && std::trunc(n.real) == n.real && n.real >= -9223372036854775808.0 &&
        n.real < 9223372036854775808.0)
        return static_cast<std::int64_t>(n.real);
    return std::nullopt;
}

std::uint64_t Magnitude(std::int64_t v) {
    // Negates in unsigned arithmetic, because the lowest int64 has no positive counterpart: it
    // gives 9223372036854775808 without overflow.
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

bool AllZero(std::string_view a, std::string_view b) {
    for (char c : a)
        if (c != '0') return false;
    for (char c : b)
        if (c != '0') return false;
    return true;
}

// "F" and "N": fixed decimals, N with groups.
std::string Fixed(const Number& n, int decimals, bool grouped, const std::locale& locale) {
    if (!n.isInteger && !std::isfinite(n.real)) return NonFinite(n.real);
    std::string whole, fraction;
    bool negative = false;
    // Integers never pass through a double, so those beyond 2^53 keep all their digits.
    if (n.isInteger) {
        negative = n.integer < 0;
        whole = std::to_string(Magnitude(n.integer));
        fraction.assign(static_cast<std::size_t>(decimals), '0');
    } else {
        negative = std::signbit(n.real);
        std::tie(whole, fraction) = FixedDigits(std::fabs(n.real), decimals);
    }
    // A value that rounds to zero shows no sign.
    if (AllZero(whole, fraction)) negative = false;
    std::string out = negative ? "-" : "";
    if (grouped) {
        const NumberStyle style = StyleOf(locale);
        out += Group(whole, style);
        if (decimals > 0) out += style.decimalPoint + fraction;
    } else {
        out += whole;
        if (decimals > 0) out += DecimalPointOf(locale) + fraction;
    }
    return out;
}

std::string Plain(const Number& n, const std::locale& locale) {
    if (n.isInteger) return std::to_string(n.integer);
    if (!std::isfinite(n.real)) return NonFinite(n.real);
    // The shortest text that reads back as the same value.
    std::string text = n.isFloat ? fmt::format("{}", static_cast<float>(n.real)) : fmt::format("{}", n.real);
    const std::size_t dot = text.find('.');
    // Only the first point is replaced, and a text such as "1e+20" has none.
    if (dot != std::string::npos) text.replace(dot, 1, DecimalPointOf(locale));
    return text;
}

// Text, true/false and the empty argument return before the specifier is looked at, so even a
// malformed one is ignored for them. Numbers go on to Plain without a specifier, or to the
// letter's case with one.
std::string Render(const Arg& arg, std::string_view spec, const std::locale& locale) {
    Number n;
    if (const auto* i = std::get_if<std::int64_t>(&arg)) {
        n.isInteger = true;
        n.integer = *i;
    } else if (const auto* d = std::get_if<double>(&arg)) {
        n.real = *d;
    } else if (const auto* f = std::get_if<float>(&arg)) {
        n.real = *f;
        n.isFloat = true;
    } else if (const auto* s = std::get_if<std::string>(&arg)) {
        return *s;
    } else if (const auto* b = std::get_if<bool>(&arg)) {
        return *b ? "True" : "False";
    } else {
        return {};
    }
    if (spec.empty()) return Plain(n, locale);

    const char letter = spec[0];
    std::optional<int> precision;
    if (spec.size() > 1) {
        int p = 0;
        for (char c : spec.substr(1)) {
            if (c < '0' || c > '9') throw FormatError(kBadSpecifier);
            p = p * 10 + (c - '0');
            // Tested after each digit, so a long run of digits is refused before p can overflow.
            if (p > kMaxPrecision) throw FormatError(kBadSpecifier);
        }
        precision = p;
    }
    switch (letter) {
        case 'N':
        case 'n':
            return Fixed(n, precision.value_or(2), true, locale);
        case 'F':
        case 'f':
            return Fixed(n, precision.value_or(2), false, locale);
        case 'D':
        case 'd': {
            const auto v = IntegralValue(n);
            if (!v) throw FormatError(kBadSpecifier);
            // The zeros are added to the magnitude and the sign goes in front afterwards, so the
            // precision counts digits alone: -5 with D3 is "-005".
            std::string digits = std::to_string(Magnitude(*v));
            if (precision && digits.size() < static_cast<std::size_t>(*precision))
                digits.insert(0, static_cast<std::size_t>(*precision) - digits.size(), '0');
            return (*v < 0 ? "-" : "") + digits;
        }
        case 'X':
        case 'x': {
            const auto v = IntegralValue(n);
            if (!v) throw FormatError(kBadSpecifier);
            // A negative value shows its two's complement, in 32 bits when it fits them.
            std::uint64_t bits = static_cast<std::uint64_t>(*v);
            // So -1 shows as FFFFFFFF, while -2147483649 needs all 64 bits and shows as
            // FFFFFFFF7FFFFFFF.
            if (*v < 0 && *v >= std::numeric_limits<std::int32_t>::min()) bits &= 0xFFFFFFFFu;
            std::string digits = letter == 'X' ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits);
            if (precision && digits.size() < static_cast<std::size_t>(*precision))
                digits.insert(0, static_cast<std::size_t>(*precision) - digits.size(), '0');
            return digits;
        }
        default:
            throw FormatError(kBadSpecifier);
    }
}

// Counts the bytes that do not continue a UTF-8 sequence, so a three-byte group separator takes
// one place in a padded column. Combining marks count as places of their own.
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string Format(std::string_view format, std::span<const Arg> args, const std::locale& locale) {
    std::string out;
    out.reserve(format.size());
    std::size_t i = 0;
    const std::size_t end = format.size();
    // Spaces are allowed after the index, after the comma and after the width, but not before the
    // index: "{0 , 5 }" is accepted and "{ 0}" is refused.
    auto skipSpaces = [&] {
        while (i < end && format[i] == ' ')
            ++i;
    };
    while (i < end) {
        const char c = format[i];
        // A closing brace seen here belongs to no placeholder, so it must be doubled.
        if (c == '}') {
            if (i + 1 < end && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            throw FormatError(kBadFormat);
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        // Tested before any placeholder is read, so "{{0}}" comes out as the text "{0}".
        if (i + 1 < end && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        // {index[,alignment][:format]}
        if (i >= end || format[i] < '0' || format[i] > '9') throw FormatError(kBadFormat);
        std::size_t index = 0;
        while (i < end && format[i] >= '0' && format[i] <= '9') {
            index = index * 10 + static_cast<std::size_t>(format[i] - '0');
            // Refusing inside the loop bounds the index before another digit could overflow it.
            if (index >= kMaxIndex) throw FormatError(kBadFormat);
            ++i;
        }
        skipSpaces();
        // Positive aligns right, negative aligns left, and zero means no padding.
        long width = 0;
        if (i < end && format[i] == ',') {
            ++i;
            skipSpaces();
            bool left = false;
            if (i < end && format[i] == '-') {
                left = true;
                ++i;
            }
            if (i >= end || format[i] < '0' || format[i] > '9') throw FormatError(kBadFormat);
            while (i < end && format[i] >= '0' && format[i] <= '9') {
                width = width * 10 + (format[i] - '0');
                if (width >= kMaxWidth) throw FormatError(kBadFormat);
                ++i;
            }
            if (left) width = -width;
            skipSpaces();
        }
        std::string_view spec;
        if (i < end && format[i] == ':') {
            // The specifier runs to the first closing brace, so braces cannot be escaped inside
            // it. In "{0:N2}}}" it is "N2", and the remaining pair is a literal brace. An empty
            // one, as in "{0:}", counts as none.
            const std::size_t start = ++i;
            while (i < end && format[i] != '}') {
                if (format[i] == '{') throw FormatError(kBadFormat);
                ++i;
            }
            spec = format.substr(start, i - start);
        }
        // Catches both a format that ends too early and stray characters, such as the x in "{0x}".
        if (i >= end || format[i] != '}') throw FormatError(kBadFormat);
        ++i;
        // Comes after the syntax checks, so a malformed placeholder is reported as such even when
        // its index is also too large.
        if (index >= args.size()) throw FormatError(kBadIndex);
        std::string text = Render(args[index], spec, locale);
        const std::size_t shown = CodePoints(text);
        // The width is a minimum, and longer text is never cut. "42" in width 5 gets three spaces
        // before it, and in width -5 three after it.
        const std::size_t wanted = static_cast<std::size_t>(width < 0 ? -width : width);
        if (shown < wanted && width > 0) out.append(wanted - shown, ' ');
        out += text;
        if (shown < wanted && width < 0) out.append(wanted - shown, ' ');
    }
    return out;
}

}  // namespace Composite
