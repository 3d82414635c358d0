/*
 * Checks how text cells become typed fields, first through whole rows and then through single
 * numbers. ParseRow wraps attribute text in an item element and has ObjectParser fill a fresh
 * AllTypesRow, so a case starts from the row's defaults. The parser keeps its last error outside
 * the result, so a test reads it right after the parse it belongs to. The decimal tests bypass
 * rows and hold ConfigText::ParseNumber against std::from_chars, bit for bit.
 */
#include "config/ObjectParser.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "config/Rows.h"

using ConfigTesting::AllTypesRow;
using ConfigTesting::Kind;
using Result = ObjectParser::Result;

namespace {

// The row as the element <item .../> fills it.
struct Parsed {
    Result result;
    AllTypesRow row;
};

// The attributes go into the XML unescaped, so the caller quotes the values itself. A text that
// does not load is recorded as a failure, but the parse still runs.
Parsed ParseRow(const std::string& attributes) {
    pugi::xml_document doc;
    const std::string text = "<item " + attributes + "/>";
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    Parsed p{Result::OK, {}};
    // The row is filled in place, so cells converted before an error remain visible to the test.
    p.result = ObjectParser::Parse(doc.child("item"), p.row, p.row.configType());
    return p;
}

TEST(ObjectParserTest, ConvertsEachColumnType) {
    // The integers sit at the ends of their ranges, except id, which shows that outer spaces and a
    // plus sign are accepted. The spaces in name belong to the text and stay. 1500 and -0.25 are
    // exact in binary, so plain equality is enough.
    Parsed p = ParseRow(
        "i64='-9223372036854775808' u64='18446744073709551615' id=' +12 ' u32='4294967295' i16='-32768' "
        "u16='65535' u8='255' i8='-128' f='1.5e3' d='-.25' name=' as is ' kind='Second'");
    ASSERT_EQ(p.result, Result::OK) << ObjectParser::lastError();
    EXPECT_EQ(p.row.i64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(p.row.u64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(p.row.id, 12);
    EXPECT_EQ(p.row.u32, 4294967295u);
    EXPECT_EQ(p.row.i16, -32768);
    EXPECT_EQ(p.row.u16, 65535);
    EXPECT_EQ(p.row.u8, 255);
    EXPECT_EQ(p.row.i8, -128);
    EXPECT_EQ(p.row.f, 1500.0f);
    EXPECT_EQ(p.row.d, -0.25);
    EXPECT_EQ(p.row.name, " as is ");
    EXPECT_EQ(p.row.kind, Kind::Second);
}

// An empty cell overwrites a number with zero, while an absent one leaves the field untouched: id
// becomes 0 in the first row and stays -1 in the second.
TEST(ObjectParserTest, EmptyCellsAreZeroAndAbsentOnesKeepTheDefaults) {
    Parsed p = ParseRow("i64='' u64='' id='' u32='' i16='' u16='' u8='' i8='' f='' d='' name='' kind=''");
    ASSERT_EQ(p.result, Result::OK);
    EXPECT_EQ(p.row.i64, 0);
    EXPECT_EQ(p.row.u64, 0u);
    EXPECT_EQ(p.row.id, 0);
    EXPECT_EQ(p.row.i8, 0);
    EXPECT_EQ(p.row.f, 0.0f);
    EXPECT_EQ(p.row.d, 0.0);
    EXPECT_EQ(p.row.name, "");
    EXPECT_EQ(p.row.kind, Kind::First);  // an empty enumeration text changes nothing

    Parsed absent = ParseRow("comment='not a column' flag='true'");
    EXPECT_EQ(absent.result, Result::OK);
    EXPECT_EQ(absent.row.name, "unset");
    EXPECT_EQ(absent.row.id, -1);
    EXPECT_FALSE(absent.row.flag);  // a bool field has no converter and is left alone
}

// A text counts when it is an exact name or an accepted number with nothing around it: "second"
// fails by its case, " 2" by the space, "2x" by the letter. Unlike a bad number, a miss is no
// error; the row goes on and the field keeps First.
TEST(ObjectParserTest, EnumerationTexts) {
    struct Case {
        const char* text;
        Kind expected;
    };
    const Case cases[] = {
        {"Second", Kind::Second}, {"2", Kind::Second}, {"second", Kind::First},
        {"7", Kind::First},       {" 2", Kind::First}, {"2x", Kind::First},
    };
    for (const Case& c : cases) {
        Parsed p = ParseRow(std::string("kind='") + c.text + "'");
        EXPECT_EQ(p.result, Result::OK) << c.text;
        EXPECT_EQ(p.row.kind, c.expected) << c.text;
    }
}

TEST(ObjectParserTest, ABadCellStopsTheRowAndNamesItself) {
    // The message outlives a parse, so it is cleared to keep an older one from satisfying the
    // check below.
    ObjectParser::setLastError("");
    Parsed p = ParseRow("name='first' id='12a' f='2' kind='Second'");
    EXPECT_EQ(p.result, Result::FormatError);
    EXPECT_EQ(
        ObjectParser::lastError(),
        "format error for field id, value is 12a, error message = Input string was not in a correct format.");
    EXPECT_EQ(p.row.name, "first");  // converted before the bad cell
    EXPECT_EQ(p.row.f, -1.0f);       // not read after it
    EXPECT_EQ(p.row.kind, Kind::First);

    // Well-formed numbers out of the column's range are format errors too, not a failed load.
    struct Case {
        const char* attributes;
        const char* message;
    };
    // The range cases lie just or far outside: 128 is one past the int8 maximum, 4294967296 is
    // 2^32, and 1e39 exceeds the float maximum of about 3.4e38. std::from_chars would accept "nan"
    // and "inf", but a cell may not hold them. A cell of one space is an error, although an empty
    // cell is zero.
    const Case cases[] = {
        {"i8='128'", "Value was either too large or too small for SByte."},
        {"u8='-1'", "Value was either too large or too small for Byte."},
        {"u32='4294967296'", "Value was either too large or too small for UInt32."},
        {"i64='99999999999999999999'", "Value was either too large or too small for Int64."},
        {"f='1e39'", "Value was either too large or too small for Single."},
        {"d='1.5.2'", "Input string was not in a correct format."},
        {"id='0x10'", "Input string was not in a correct format."},
        {"f='nan'", "Input string was not in a correct format."},
        {"f='inf'", "Input string was not in a correct format."},
        {"id='--1'", "Input string was not in a correct format."},
        {"id=' '", "Input string was not in a correct format."},
    };
    for (const Case& c : cases) {
        Parsed bad = ParseRow(c.attributes);
        EXPECT_EQ(bad.result, Result::FormatError) << c.attributes;
        EXPECT_NE(ObjectParser::lastError().find(c.message), std::string::npos)
            << c.attributes << ": " << ObjectParser::lastError();
    }
}

// Short plain decimals take a quicker road than the general conversion; it must end at the same value,
// to the last bit, including where a value lies nearly halfway between two neighbours.
template <class N>
void ExpectDecimalsAsTheGeneralConversion() {
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    const int maxDigits = std::is_same_v<N, float> ? 9 : 17;  // a little past the quick road's reach
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % static_cast<unsigned>(maxDigits));
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        // A point drawn at 0 or at the end is dropped, so the text has digits on both sides of it:
        // 1234 with point 2 becomes 12.34. Forms such as "5." and ".5" are left to the test below.
        if (const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
            point > 0 && point < digits)
            text.insert(static_cast<std::size_t>(point), ".");
        N expected{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(ec, std::errc()) << text;
        N value{};
        ASSERT_EQ(ConfigText::ParseNumber(text, value), ConfigText::NumberError::None) << text;
        // Comparing bytes also catches a wrong zero sign, which == would let through. ASSERT
        // leaves this helper at the first mismatch, but the caller still goes on to the other
        // type.
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof(N)), 0)
            << text << ": " << value << " vs " << expected;
    }
}

TEST(ObjectParserTest, DecimalCellsReadToTheNearestValue) {
    ExpectDecimalsAsTheGeneralConversion<float>();
    ExpectDecimalsAsTheGeneralConversion<double>();
    // Texts beside the plain form still go the general way.
    const std::pair<const char*, double> others[] = {
        {"5.", 5.0}, {".5", 0.5}, {"1e5", 1e5}, {"-0.5", -0.5}, {" 2.5 ", 2.5}};
    for (const auto& [text, expected] : others) {
        // None of the texts gives -1, so a parse that succeeds without writing the value is
        // noticed.
        double value = -1;
        EXPECT_EQ(ConfigText::ParseNumber(text, value), ConfigText::NumberError::None) << text;
        EXPECT_EQ(value, expected) << text;
    }
    double value = -1;
    EXPECT_EQ(ConfigText::ParseNumber("1.2.3", value), ConfigText::NumberError::Format);
}

// A missing text, an empty one and an index past the end of the list give the type's zero value. A
// bad text throws here instead of returning a Result, and bool, which a row parse passes over,
// throws too.
TEST(ObjectParserTest, GetConvert) {
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(std::string_view(" 42 ")), 42);
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(std::nullopt), 0);
    EXPECT_EQ(ObjectParser::GetConvert<std::string>(std::nullopt), "");
    EXPECT_EQ(ObjectParser::GetConvert<float>(std::string_view("")), 0.0f);
    const std::vector<std::string> values = {"1", "2.5"};
    EXPECT_EQ(ObjectParser::GetConvert<double>(1, values), 2.5);
    volatile std::size_t pastTheEnd = 2;  // not a constant the compiler could warn about
    EXPECT_EQ(ObjectParser::GetConvert<std::uint16_t>(pastTheEnd, values), 0);
    EXPECT_THROW(ObjectParser::GetConvert<std::int16_t>(std::string_view("x")), ConfigConvertError);
    EXPECT_THROW(ObjectParser::GetConvert<bool>(std::string_view("true")), std::invalid_argument);
}

}  // namespace
