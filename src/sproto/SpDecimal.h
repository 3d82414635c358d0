#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SpObject;

// The extended dialect's integer(N) fields: a value travels as the integer value × 10^N, rounded half
// away from zero. The native codec and the scripts' codec scale through these functions alike.
namespace SpDecimal {

enum class Fault {
    None,
    NotFinite,   // NaN or an infinity
    PastRange,   // the scaled value does not fit 64 bits
    Inexact,     // a double with a fraction whose scaled value has more than 15 digits: past what a
                 // double holds exactly, so the digits a person wrote may already be gone
    NotANumber,  // a text that is no decimal number
};

// 10^0 .. 10^18, for reading scaled values back as numbers.
extern const double kPow10[19];

// A whole number, exactly.
Fault Scale(std::int64_t value, int places, std::int64_t& out);
// A whole double exactly; any other at its shortest decimal spelling, the one a person wrote (1.005
// at two places is 100.5, which rounds to 101, not the 100.4999... of its binary expansion). A double
// with a fraction is Inexact once scaled past 15 digits.
Fault Scale(double value, int places, std::int64_t& out);
// A decimal text ("-12.5", "1e-3", "92233720368547758.07") exactly as written.
Fault ScaleText(std::string_view text, int places, std::int64_t& out);
// A message value for a decimal field: an integer, a double or a decimal text, each as above; any other
// kind is NotANumber.
Fault Scale(const SpObject& value, int places, std::int64_t& out);

// Why a value was refused, for the error line that names the field.
std::string Reason(Fault fault, int places);

}  // namespace SpDecimal
