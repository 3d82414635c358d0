/*
 * Turns integers, doubles and decimal texts into the integer value × 10^places, reporting a Fault
 * instead of wrapping. Integers and whole doubles within 64 bits are multiplied directly; a double
 * with a fraction is first spelled in its shortest decimal form and then, like a nonzero text,
 * goes through ScaleDigits, which shifts and rounds a digit string. The SpObject overload picks
 * among these by kind. Check the Fault before using the output: a refused value may leave it
 * untouched or already written.
 */
#include "sproto/SpDecimal.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "sproto/SpObject.h"

namespace SpDecimal {

// The index is the number of places, 0 to 18. Powers of ten this small are exact in a double.
const double kPow10[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

namespace {

// Every decimal of up to 15 significant digits survives the trip into a double and back out as its
// shortest spelling; past that some do not (90071992547409.91 reads back as 90071992547409.906).
constexpr std::int64_t kExactLimit = 999999999999999;
// An exponent past this has a value of 0 or one far past 64 bits, whatever its digits.
constexpr long kMaxExponent = 100000;

// False on overflow; acc then holds wrapped bits and must be dropped.
bool MulAdd(std::int64_t& acc, std::int64_t mul, std::int64_t add) {
    return !__builtin_mul_overflow(acc, mul, &acc) && !__builtin_add_overflow(acc, add, &acc);
}

// digits × 10^shift, rounded half away from zero, with the sign. The magnitude is built negative so
// that -2^63 fits too.
Fault ScaleDigits(bool negative, std::string_view digits, long shift, std::int64_t& out) {
    const long count = static_cast<long>(digits.size());
    // A negative shift drops that many digits from the end: 1.005 at two places arrives as 1005
    // with shift -1, so three digits are kept, acc becomes -100, and the dropped 5 takes it to
    // -101, giving 101.
    const long kept = count + (shift < 0 ? shift : 0);
    std::int64_t acc = 0;  // minus the magnitude
    for (long i = 0; i < kept; ++i)
        if (!MulAdd(acc, 10, -(digits[static_cast<std::size_t>(i)] - '0'))) return Fault::PastRange;
    // Zero never overflows, so without this test it would run through the whole shift; a nonzero
    // value stops after at most 19 steps.
    if (acc != 0) {
        for (long i = 0; i < shift; ++i)
            if (!MulAdd(acc, 10, 0)) return Fault::PastRange;
    }
    // Only the first dropped digit decides. With kept at 0 that is the leading digit, so 0.005 at
    // two places gives 1; with kept negative the scaled value is below a tenth and stays 0, and
    // there is no digit to index.
    if (shift < 0 && kept >= 0 && kept < count && digits[static_cast<std::size_t>(kept)] >= '5') {
        if (!MulAdd(acc, 1, -1)) return Fault::PastRange;
    }
    if (negative) {
        out = acc;
    } else {
        if (acc == INT64_MIN) return Fault::PastRange;
        out = -acc;
    }
    return Fault::None;
}

}  // namespace

Fault Scale(std::int64_t value, int places, std::int64_t& out) {
    for (int i = 0; i < places; ++i)
        if (!MulAdd(value, 10, 0)) return Fault::PastRange;
    out = value;
    return Fault::None;
}

Fault Scale(double value, int places, std::int64_t& out) {
    if (!std::isfinite(value)) return Fault::NotFinite;
    // The upper bound is exclusive because 2^63 itself does not fit and the cast would be
    // undefined. A whole double skips the 15-digit limit below.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && std::trunc(value) == value)
        return Scale(static_cast<std::int64_t>(value), places, out);
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    if (ec != std::errc()) return Fault::NotFinite;
    std::string_view spelled(text, static_cast<std::size_t>(end - text));
    const bool negative = spelled.front() == '-';
    if (negative) spelled.remove_prefix(1);
    const std::size_t e = spelled.find('e');
    std::string digits;
    for (char c : spelled.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so the plus of an exponent such as e+05 is
    // stepped over.
    std::from_chars(spelled.data() + e + 1 + (spelled[e + 1] == '+'), spelled.data() + spelled.size(),
                    exponent);
    // digits × 10^shift is the scaled value.
    const long shift = static_cast<long>(exponent) - static_cast<long>(digits.size() - 1) + places;
    const Fault f = ScaleDigits(negative, digits, shift, out);
    if (f != Fault::None) return f;
    if (out > kExactLimit || out < -kExactLimit) return Fault::Inexact;
    return Fault::None;
}

Fault ScaleText(std::string_view text, int places, std::int64_t& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    long fractionDigits = 0;
    bool any = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        digits += text[i++];
        any = true;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            digits += text[i++];
            ++fractionDigits;
            any = true;
        }
    }
    if (!any) return Fault::NotANumber;
    long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
        if (i >= n || text[i] < '0' || text[i] > '9') return Fault::NotANumber;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            // Stops growing once it reaches the limit, so a long exponent cannot overflow, while
            // its remaining digits are still consumed.
            if (exponent < kMaxExponent) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return Fault::NotANumber;
    // Leading zeros carry nothing and would only lengthen the loops.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        out = 0;
        return Fault::None;
    }
    std::string_view significant = std::string_view(digits).substr(first);
    // 12.345 at two places gives the digits 12345 and shift 0 - 3 + 2 = -1, which rounds to 1235.
    long shift = exponent - fractionDigits + places;
    if (shift > kMaxExponent) return Fault::PastRange;
    if (shift < -kMaxExponent) shift = -kMaxExponent;
    return ScaleDigits(negative, significant, shift, out);
}

Fault Scale(const SpObject& v, int places, std::int64_t& out) {
    if (v.IsInt()) return Scale(static_cast<std::int64_t>(std::get<int32_t>(v.Value())), places, out);
    if (v.IsLong()) return Scale(std::get<std::int64_t>(v.Value()), places, out);
    if (const std::string* text = v.AsString(); text && v.IsString()) return ScaleText(*text, places, out);
    const double* d = std::get_if<double>(&v.Value());
    // The SpObject constructor sets no kind for a double, so one is recognised by its payload
    // together with IsNull.
    if (!d || !v.IsNull()) return Fault::NotANumber;
    return Scale(*d, places, out);
}

std::string Reason(Fault fault, int places) {
    switch (fault) {
        case Fault::NotFinite:
            return "not a finite number";
        case Fault::PastRange:
            return fmt::format("past 64 bits once scaled by 10^{0}", places);
        case Fault::Inexact:
            return fmt::format(
                "more than 15 digits once scaled by 10^{0}, more than a number with a fraction holds exactly",
                places);
        case Fault::NotANumber:
            return "the text is not a decimal number";
        case Fault::None:
            break;
    }
    return "";
}

}  // namespace SpDecimal
