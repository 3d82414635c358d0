/*
 * Tests the conversion of a decimal number, given as text or as a double, into a 64-bit integer
 * scaled by a power of ten. Two tables run through ScaleText and Scale, which return a fault code
 * and write the result to an output argument; the last test checks the wording for a fault.
 */
#include "sproto/SpDecimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using SpDecimal::Fault;

struct TextCase {
    const char* text;
    int places;
    Fault fault;
    // Compared only when the expected fault is None; the 0 in failing rows is a filler.
    std::int64_t scaled;
};

TEST(SpDecimal, TextIsScaledExactlyAsWritten) {
    // Halves round away from zero, and the range applies after rounding: at two places
    // 92233720368547758.074 ends in 807.4 and drops to the maximum, while .075 ends in 807.5,
    // rounds up to 808 and no longer fits. The negative side reaches one further, so
    // -92233720368547758.08 is accepted.
    const std::vector<TextCase> cases = {
        {"1.0049999999999999", 2, Fault::None, 100},  // 100.49999999999999, not the double 1.005
        {"1.005", 2, Fault::None, 101},
        {"1234567890123456.78", 2, Fault::None, 123456789012345678},
        {"92233720368547758.07", 2, Fault::None, INT64_MAX},
        {"-92233720368547758.08", 2, Fault::None, INT64_MIN},
        {"92233720368547758.08", 2, Fault::PastRange, 0},
        {"-92233720368547758.09", 2, Fault::PastRange, 0},
        {"92233720368547758.074", 2, Fault::None, INT64_MAX},
        {"92233720368547758.075", 2, Fault::PastRange, 0},  // rounds up past the range
        {"2.5", 0, Fault::None, 3},
        {"-2.5", 0, Fault::None, -3},
        {"-0.4", 0, Fault::None, 0},
        {"0.5", 0, Fault::None, 1},
        {"1e-3", 3, Fault::None, 1},
        {"1.5E+2", 1, Fault::None, 1500},
        {"000012.340", 2, Fault::None, 1234},
        {"0e999999999", 2, Fault::None, 0},
        {"1e999999999", 2, Fault::PastRange, 0},
        {"1e-999999999", 2, Fault::None, 0},
        {"7", 18, Fault::None, 7000000000000000000},
        {"", 2, Fault::NotANumber, 0},
        {"-", 2, Fault::NotANumber, 0},
        {".", 2, Fault::NotANumber, 0},
        {"1e", 2, Fault::NotANumber, 0},
        {"1.2.3", 2, Fault::NotANumber, 0},
        {"12 ", 2, Fault::NotANumber, 0},
        {"0x10", 2, Fault::NotANumber, 0},
        {"nan", 2, Fault::NotANumber, 0},
    };
    for (const TextCase& c : cases) {
        std::int64_t out = 0;
        EXPECT_EQ(SpDecimal::ScaleText(c.text, c.places, out), c.fault) << c.text;
        if (c.fault == Fault::None) {
            EXPECT_EQ(out, c.scaled) << c.text;
        }
    }
}

struct NumberCase {
    double value;
    int places;
    Fault fault;
    std::int64_t scaled;
};

TEST(SpDecimal, NumbersAreScaledAtTheirShortestSpellingUpTo15Digits) {
    const double inf = std::numeric_limits<double>::infinity();
    // A fraction may have up to 15 digits once scaled: 9999999999999.99 gives 15 nines, while
    // 90071992547409.91 would need 16. 0.1 at 18 places is 10^17, which has 18 digits, so it is
    // inexact despite its short spelling.
    const std::vector<NumberCase> cases = {
        {1.005, 2, Fault::None, 101},
        {12.345, 2, Fault::None, 1235},
        {-0.005, 2, Fault::None, -1},
        {2.5, 0, Fault::None, 3},
        {-2.5, 0, Fault::None, -3},
        {1e17, 1, Fault::None, 1000000000000000000},  // a whole number is exact
        {1e17, 2, Fault::PastRange, 0},
        {1234567890123456.78, 2, Fault::Inexact, 0},
        {0.1, 18, Fault::Inexact, 0},
        {9999999999999.99, 2, Fault::None, 999999999999999},  // 15 digits
        {90071992547409.91, 2, Fault::Inexact, 0},            // the double is 90071992547409.906
        {inf, 2, Fault::NotFinite, 0},
        {std::numeric_limits<double>::quiet_NaN(), 2, Fault::NotFinite, 0},
    };
    for (const NumberCase& c : cases) {
        std::int64_t out = 0;
        EXPECT_EQ(SpDecimal::Scale(c.value, c.places, out), c.fault) << c.value;
        if (c.fault == Fault::None) {
            EXPECT_EQ(out, c.scaled) << c.value;
        }
    }
}

TEST(SpDecimal, ReasonsNameWhatWentWrong) {
    // The places argument appears in the text as the exponent; a value that is not finite is
    // described without it.
    EXPECT_EQ(SpDecimal::Reason(Fault::PastRange, 2), "past 64 bits once scaled by 10^2");
    EXPECT_EQ(SpDecimal::Reason(Fault::NotFinite, 2), "not a finite number");
    EXPECT_NE(SpDecimal::Reason(Fault::Inexact, 3).find("more than 15 digits once scaled by 10^3"),
              std::string::npos);
}

}  // namespace
