/*
 * Checks the formatter that fills numbered placeholders such as {0,5:N2} with typed arguments.
 * Tables of cases pair a format and its arguments with the text expected or, for refused input,
 * with a piece of the error message. Locales built here from custom punctuation show which
 * specifiers take the decimal point and the grouping from the locale. The last test checks that
 * native values keep their kind when they become arguments.
 */
#include "config/CompositeFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace {

using Composite::Arg;

// Uses the classic locale unless told otherwise, so the expected texts do not depend on the
// machine's settings.
std::string F(std::string_view format, std::vector<Arg> args,
              const std::locale& locale = std::locale::classic()) {
    return Composite::Format(format, args, locale);
}

// A locale that writes numbers as German does: "1.234.567,89".
struct GermanPunct : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    // Each byte of the string is the size of one group, counted from the right, and the last one
    // repeats.
    std::string do_grouping() const override { return "\3"; }
};

// One that groups as India does (three, then twos) with a narrow no-break space.
struct IndianPunct : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L'.'; }
    // The separator is one wide character but three bytes in UTF-8, so a punctuation facet for
    // plain char could not return it.
    wchar_t do_thousands_sep() const override { return L'\u202F'; }
    std::string do_grouping() const override { return "\3\2"; }
};

struct Case {
    const char* format;
    std::vector<Arg> args;
    // The whole output in the first test, only a part of the error message in the second.
    const char* expected;
};

TEST(CompositeFormat, PlaceholdersAsTheTablesWriteThem) {
    // Several rules show in these rows. Width counts characters, not bytes, and never cuts: 你好 in
    // width 3 gets one space. Exact halves round away from zero, so 2.25 gives 2.3 and -2.5 gives
    // -3, but the double 2.675 lies just below its half and gives 2.67. A result that rounds to
    // zero loses its minus sign. Hex writes a negative number with 8 digits when it fits 32 bits
    // and 16 otherwise. A specifier on a string is ignored.
    const std::vector<Case> cases = {
        {"Hello {0}", {std::string("A")}, "Hello A"},
        {"{1}{0}{1}", {std::string("a"), std::string("b")}, "bab"},
        {"[{0,5}]", {std::int64_t{42}}, "[   42]"},
        {"[{0,-5}]", {std::int64_t{42}}, "[42   ]"},
        {"[{0,2}]", {std::string("long")}, "[long]"},
        {"[{0,3}]", {std::string("你好")}, "[ 你好]"},
        {"{0:N2}", {1234567.891}, "1,234,567.89"},
        {"{0:N}", {std::int64_t{-1234}}, "-1,234.00"},
        {"{0:N0}", {999.5}, "1,000"},
        {"{0:N3}", {1.5f}, "1.500"},
        {"{0}", {3.2424927e-05f}, "3.2424927e-05"},
        {"{0:F8}", {0.1f}, "0.10000000"},
        {"{0:F9}", {0.1f}, "0.100000001"},
        {"{0:D3}", {std::int64_t{7}}, "007"},
        {"{0:D3}", {std::int64_t{-7}}, "-007"},
        {"{0:D}", {12.0}, "12"},
        {"{0:F1}", {2.25}, "2.3"},
        {"{0:F2}", {0.125}, "0.13"},
        {"{0:F2}", {2.675}, "2.67"},  // 2.67499999999999982236431605997495353221893310546875
        {"{0:F0}", {-2.5}, "-3"},
        {"{0:F2}", {-0.001}, "0.00"},
        {"{0:F}", {std::int64_t{3}}, "3.00"},
        {"{0:X}", {std::int64_t{255}}, "FF"},
        {"{0:x4}", {std::int64_t{255}}, "00ff"},
        {"{0:X}", {std::int64_t{-1}}, "FFFFFFFF"},
        {"{0:X}", {std::int64_t{-5000000000}}, "FFFFFFFED5FA0E00"},
        {"{0}", {2.5}, "2.5"},
        {"{0}", {42.0}, "42"},
        {"{0}", {true}, "True"},
        {"{0}|{1}", {std::monostate{}, std::string("x")}, "|x"},
        {"{0:N2}", {std::string("text")}, "text"},
        {"{0:F2}", {std::numeric_limits<double>::quiet_NaN()}, "NaN"},
        {"{0:N2}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
        {"{{0}} is {0}", {std::int64_t{1}}, "{0} is 1"},
        {"a }} b {{", {}, "a } b {"},
        {"{0 , 3 :D2}", {std::int64_t{5}}, " 05"},
        {"{0:D}", {static_cast<double>(std::numeric_limits<std::int64_t>::min())}, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F(c.format, c.args), c.expected) << c.format;
    }
}

TEST(CompositeFormat, MalformedFormatsAndMisfitsAreRefused) {
    // The message tells three failures apart: an argument that is not there, a format that cannot
    // be read, and a specifier that does not fit. An index too long for a number counts as
    // unreadable, not as missing. D takes 12.0 in the test above but refuses 2.5 here.
    const std::vector<Case> cases = {
        {"{1}", {std::string("only one")}, "Index"},
        {"{0}", {}, "Index"},
        {"{", {}, "correct format"},
        {"}", {}, "correct format"},
        {"{ 0 }", {std::int64_t{1}}, "correct format"},
        {"{0", {std::int64_t{1}}, "correct format"},
        {"{x}", {std::int64_t{1}}, "correct format"},
        {"{0,}", {std::int64_t{1}}, "correct format"},
        {"{0,-}", {std::int64_t{1}}, "correct format"},
        {"{0:N{1}}", {std::int64_t{1}}, "correct format"},
        {"{0,99999999}", {std::int64_t{1}}, "correct format"},
        {"{99999999999999999999}", {std::int64_t{1}}, "correct format"},
        {"{0:D2}", {2.5}, "specifier"},
        {"{0:X}", {std::numeric_limits<double>::infinity()}, "specifier"},
        {"{0:Q}", {std::int64_t{1}}, "specifier"},
        {"{0:N100}", {std::int64_t{1}}, "specifier"},
        {"{0:Nx}", {std::int64_t{1}}, "specifier"},
        {"{0:0.00}", {std::int64_t{1}}, "specifier"},
    };
    for (const Case& c : cases) {
        try {
            F(c.format, c.args);
            // Records the failure and goes on, so one accepted format does not hide the others.
            ADD_FAILURE() << c.format << " was accepted";
        } catch (const Composite::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.format << ": " << e.what();
        }
    }
}

TEST(CompositeFormat, NumbersFollowTheLocale) {
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    const std::locale german(std::locale::classic(), new GermanPunct);
    EXPECT_EQ(F("{0:N2}", {1234567.891}, german), "1.234.567,89");
    EXPECT_EQ(F("{0:F1}", {2.25}, german), "2,3");
    EXPECT_EQ(F("{0}", {2.5}, german), "2,5");
    // Neither D nor a plain whole number is grouped, even in a locale that has a separator.
    EXPECT_EQ(F("{0:D5}|{1}", {std::int64_t{12345}, std::int64_t{1234567}}, german), "12345|1234567");

    const std::locale indian(std::locale::classic(), new IndianPunct);
    // Three digits come first from the right, then twos: 789, 56, 34, 12.
    EXPECT_EQ(F("{0:N0}", {std::int64_t{123456789}}, indian), "12\u202F34\u202F56\u202F789");
    EXPECT_EQ(F("{0:N1}", {std::int64_t{999}}, indian), "999.0");
}

TEST(CompositeFormat, NativeArgumentsKeepTheirKind) {
    // The literal must become a string although a pointer also converts to bool, and false must
    // stay a bool to print as False and not as 0.
    const Arg args[] = {Composite::ToArg(3), Composite::ToArg(2.5f), Composite::ToArg("t"),
                        Composite::ToArg(false)};
    EXPECT_EQ(Composite::Format("{0:D2} {1:F1} {2} {3}", args, std::locale::classic()), "03 2.5 t False");
}

}  // namespace
