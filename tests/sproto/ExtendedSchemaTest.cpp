/*
 * Checks what the extended schema dialect adds: the double type, decimals written integer(N),
 * keyed maps and blocks nested at any depth. Most tests import a small schema, then compare an
 * encoded value with hand-written hex, or decode such hex and look at the fields. The others feed
 * in numbers or text that must be refused and match the logged or thrown message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "SprotoTestSupport.h"
#include "sproto/SpCodec.h"
#include "sproto/SpErrors.h"
#include "sproto/SpTypeManager.h"

namespace {

using SprotoTest::Content;
using SprotoTest::Hex;

std::shared_ptr<SpTypeManager> Extended(const std::string& text) {
    return SpTypeManager::Import(text, SpSchemaDialect::Extended);
}

// A null result is recorded as a failure and turned into an empty vector, so the caller's
// comparison still runs. Two failed encodings would compare equal; the check here keeps such a
// pair from passing.
std::vector<uint8_t> EncodeOf(SpTypeManager& m, const char* type, const SpObjectPtr& value) {
    auto s = m.Codec().Encode(type, value.get());
    EXPECT_TRUE(s) << "encoding " << type << " failed";
    return s ? Content(*s) : std::vector<uint8_t>{};
}

SpObjectPtr DecodeOf(SpTypeManager& m, const char* type, const std::string& hex) {
    SpStream s = SprotoTest::StreamOf(Hex(hex));
    return m.Codec().Decode(type, &s);
}

// A missing record, a missing key and a value stored as anything but a double all end in the same
// failure, because get_if matches only that alternative. The NaN returned then equals nothing, so
// the caller's comparison fails too.
double NumberIn(const SpObjectPtr& record, const char* key) {
    const SpObject* v = record ? record->Find(key) : nullptr;
    const double* d = v ? std::get_if<double>(&v->Value()) : nullptr;
    EXPECT_TRUE(d) << key << " holds no number";
    return d ? *d : std::nan("");
}

SpObjectPtr Record(std::initializer_list<SpArg> args) {
    return std::make_shared<SpObject>(ArgType::Table, args);
}

// A record holding one of these fields alone starts with a skip entry as large as its tag: ps at
// tag 4 gives 7, since (7+1)/2 = 4, and d at tag 0 needs none.
const char* kValues = R"(# numbers as other servers send them
.V {              # a comment after a header
    d 0 : double
    p 1 : integer(2)   # cents
    b 2 : binary
    ds 3 : *double
    ps 4 : *integer(3)
}
)";

// Every vector below was worked out by hand from the wire format: a 2-byte field count, one 2-byte
// entry per field (even: inline value (v-2)/2, odd: skip (v+1)/2 tags, 0: a data part follows), then
// the data parts, each a 4-byte length and its bytes; all little-endian.
TEST(SpExtendedSchema, ScalarVectors) {
    auto m = Extended(kValues);
    struct Case {
        const char* what;
        SpObjectPtr value;
        const char* hex;
    };
    // An inline entry holds (n+1)*2 for the scaled n: 1235 gives 2472 = 0x09a8, sent as a8 09. A
    // negative number has no inline form, so -1 takes a data part. An array's length counts its
    // size byte too: two doubles make 1 + 2*8 = 17 (0x11).
    const Case cases[] = {
        {"double 1.5 in 8 bytes", Record({"d", 1.5}), "0100 0000 08000000 000000000000f83f"},
        {"an integer given to a double", Record({"d", -2}), "0100 0000 08000000 00000000000000c0"},
        {"12.345 at two places: 1234.5 rounds away to 1235, inline", Record({"p", 12.345}), "0200 0100 a809"},
        {"0.125 at two places: 12.5 rounds to 13", Record({"p", 0.125}), "0200 0100 1c00"},
        {"1.005 is read as written, not as 1.00499999...", Record({"p", 1.005}), "0200 0100 cc00"},
        {"-0.005: -0.5 rounds away from zero to -1, in a data part", Record({"p", -0.005}),
         "0200 0100 0000 04000000 ffffffff"},
        {"an integer at two places", Record({"p", 7}), "0200 0100 7a05"},
        {"binary is bytes", Record({"b", SpBytes{0xab, 0xcd}}), "0200 0300 0000 02000000 abcd"},
        {"*double: size byte 8, then each value",
         Record({"ds", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{0.5, 2})}),
         "0200 0500 0000 11000000 08 000000000000e03f 0000000000000040"},
        {"*integer(3): scaled, 4 bytes each",
         Record(
             {"ps", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{1.5, -0.0005})}),
         "0200 0700 0000 09000000 04 dc050000 ffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeOf(*m, "V", c.value), Hex(c.hex)) << c.what;
    }
}

TEST(SpExtendedSchema, DecodesNumbersBack) {
    auto m = Extended(kValues);
    EXPECT_DOUBLE_EQ(NumberIn(DecodeOf(*m, "V", "0100 0000 08000000 000000000000f83f"), "d"), 1.5);
    // The encoder's rounding is not undone: 12.345 went out as 1235, and that divided by 100 is
    // 12.35.
    EXPECT_DOUBLE_EQ(NumberIn(DecodeOf(*m, "V", "0200 0100 a809"), "p"), 12.35);
    EXPECT_DOUBLE_EQ(NumberIn(DecodeOf(*m, "V", "0200 0100 0000 04000000 ffffffff"), "p"), -0.01);
    // The 8-byte part is the lowest 64-bit integer, so this covers the negative end of the range.
    EXPECT_DOUBLE_EQ(NumberIn(DecodeOf(*m, "V", "0200 0100 0000 08000000 0000000000000080"), "p"),
                     -92233720368547758.08);
    auto list = DecodeOf(*m, "V", "0200 0700 0000 09000000 04 dc050000 ffffffff");
    ASSERT_TRUE(list);
    auto ps = SpObject::AsArray(list.get(), "ps");
    ASSERT_TRUE(ps);
    ASSERT_EQ(ps->size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<double>((*ps)[0]->Value()), 1.5);
    EXPECT_DOUBLE_EQ(std::get<double>((*ps)[1]->Value()), -0.001);
    // A double in anything but 8 bytes, or a double array whose size byte is not 8, fails the record.
    EXPECT_FALSE(DecodeOf(*m, "V", "0100 0000 04000000 00000000"));
    // Size byte 4 with eight more bytes would be well-formed for two integers, so the refusal
    // comes from the element type being double.
    EXPECT_FALSE(DecodeOf(*m, "V", "0200 0500 0000 09000000 04 00000000 00000000"));
    EXPECT_FALSE(DecodeOf(*m, "V", "0100 0400"));  // a double cannot be inline
}

// A decimal that cannot be scaled makes Encode return null for the whole record, without an
// exception. At two places 1e17 becomes 1e19, beyond the 64-bit maximum of about 9.22e18.
TEST(SpExtendedSchema, DecimalsThatCannotBeEncodedFailTheMessage) {
    auto m = Extended(kValues);
    SprotoTest::LogCapture log;
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e17}) {
        EXPECT_FALSE(m->Codec().Encode("V", Record({"p", bad}).get())) << bad;
    }
    // Integers take the same range check: 92233720368547759 * 100 = 9223372036854775900 is above
    // 9223372036854775807, while one less gives 9223372036854775800 and fits.
    EXPECT_FALSE(m->Codec().Encode("V", Record({"p", int64_t{92233720368547759}}).get()));
    EXPECT_TRUE(
        log.Contains("SpCodec: the decimal field p cannot hold the value: past 64 bits once scaled by 10^2"));
    // The largest value that still fits after scaling.
    EXPECT_TRUE(m->Codec().Encode("V", Record({"p", int64_t{92233720368547758}}).get()));
}

// Both maps hold the same record type and differ only in the field that supplies the key, an
// integer for items and a string for byName.
const char* kBag = R"(.Item {
    id 0 : integer
    name 1 : string
}
.Bag {
    items 0 : *Item(id)
    byName 1 : *Item(name)
}
)";

TEST(SpExtendedSchema, MapsTravelAsRecordArraysAndReadBackKeyed) {
    auto m = Extended(kBag);
    auto items = Record({"7", Record({"id", 7}), "3", Record({"id", 3, "name", "x"})});
    // The outer part is 0x17 = 23 bytes: a 4-byte length and 4 bytes for id 7, then a length and
    // 11 bytes for id 3. The table's own keys are not on the wire, and the records go out in the
    // order given, 7 before 3.
    const char* hex = "0100 0000 17000000 04000000 0100 1000 0b000000 0200 0800 0000 01000000 78";
    EXPECT_EQ(EncodeOf(*m, "Bag", Record({"items", items})), Hex(hex));

    // The base dialect's plain record array has the same bytes.
    auto base =
        SpTypeManager::Import(".Item {\n id 0 : integer\n name 1 : string\n}\n.Bag {\n items 0 : *Item\n}\n");
    auto array = std::make_shared<SpObject>(
        ArgType::Array, std::initializer_list<SpArg>{Record({"id", 7}), Record({"id", 3, "name", "x"})});
    EXPECT_EQ(EncodeOf(*base, "Bag", Record({"items", array})), Hex(hex));

    auto back = DecodeOf(*m, "Bag", hex);
    ASSERT_TRUE(back);
    auto table = (*back)["items"];
    ASSERT_TRUE(table && table->IsTable());
    // The key is taken from the record's id field, and the integer 3 is found under the string
    // "3".
    ASSERT_TRUE((*table)["3"]);
    EXPECT_EQ(*(*(*table)["3"])["name"]->AsString(), "x");
    EXPECT_EQ((*(*table)["7"])["id"]->AsInt(), 7);
    // An array given for a map field is sent as it is.
    EXPECT_EQ(EncodeOf(*m, "Bag", Record({"items", array})), Hex(hex));
}

TEST(SpExtendedSchema, MapRecordsWithoutTheKeyAreLeftOutAndRepeatedKeysKeepTheLast) {
    auto m = Extended(kBag);
    // byName: {name "a", id 1}, {id 2} (no name), {name "a", id 3}
    const char* hex =
        "0200 0100 0000 26000000"
        " 0b000000 0200 0400 0000 01000000 61"
        " 04000000 0100 0600"
        " 0b000000 0200 0800 0000 01000000 61";
    auto back = DecodeOf(*m, "Bag", hex);
    ASSERT_TRUE(back);
    auto table = (*back)["byName"];
    ASSERT_TRUE(table);
    // Three records arrive but one entry is left: id 2 has no name to be keyed by, and id 3
    // replaces id 1 under "a".
    ASSERT_EQ(table->AsTable()->Count(), 1);
    EXPECT_EQ((*(*table)["a"])["id"]->AsInt(), 3);
}

TEST(SpExtendedSchema, NestingAtAnyDepthAndNamesFromTheInnermostScope) {
    auto m = Extended(R"(.C {
    other 0 : boolean
}
.A {
    x 0 : integer
    B {
        C {
            z 0 : string
        }
        c 0 : C
    }
    b 1 : B
    top 2 : .C
}
)");
    ASSERT_TRUE(m->GetType("A.B.C"));
    EXPECT_EQ(m->GetType("A")->GetFieldByName("b")->Type, m->GetType("A.B").get());
    EXPECT_EQ(m->GetType("A.B")->GetFieldByName("c")->Type, m->GetType("A.B.C").get());
    auto value = Record({"x", 1, "b", Record({"c", Record({"z", "q"})})});
    EXPECT_EQ(EncodeOf(*m, "A", value),
              Hex("0200 0400 0000 11000000 0100 0000 09000000 0100 0000 01000000 71"));
}

TEST(SpExtendedSchema, ABaseSchemaEncodesTheSameInBothDialects) {
    const char* schema = R"(.Phone {
    number 0 : string
    type 1 : integer
}
.Person {
    name 0 : string
    id 1 : integer
    email 2 : string
    phone 3 : *Phone
    ok 4 : boolean
    big 5 : integer
    raw 6 : bytes
}
)";
    auto base = SpTypeManager::Import(schema);
    auto extended = Extended(schema);
    // 70000 is too big for a 2-byte inline entry, while 1 and 10000 fit; 1 << 40 needs 8 bytes,
    // and email is left out. The comparison thus covers inline values, data parts and a skipped
    // tag.
    auto phones = std::make_shared<SpObject>(
        ArgType::Array, std::initializer_list<SpArg>{Record({"number", "123", "type", 1}),
                                                     Record({"number", "4", "type", 70000})});
    auto person = Record({"name", "Alice", "id", 10000, "phone", phones, "ok", true, "big", int64_t{1} << 40,
                          "raw", SpBytes{1, 2}});
    EXPECT_EQ(EncodeOf(*base, "Person", person), EncodeOf(*extended, "Person", person));
}

TEST(SpExtendedSchema, MalformedExtendedTextIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Errors give the line of the offending field, counted from 1 with blank and comment lines
    // included. An unclosed block is reported at the last line of the text, not where it opened.
    const Case cases[] = {
        {".T {\n a 0 : integer(19)\n}\n",
         "schema line 2: field \"a\": expected decimal places 0..18 in integer(N), found \"19\""},
        {".T {\n a 0 : integer(x)\n}\n", "schema line 2: field \"a\": expected decimal places 0..18"},
        {".I {\n id 0 : integer\n}\n.T {\n a 0 : I(id)\n}\n",
         "schema line 5: map field \"a\" must be an array: expected \"*I(id)\""},
        {".I {\n id 0 : integer\n}\n.T {\n a 0 : *I(id\n}\n",
         "schema line 5: type \"*I(id\" of field \"a\": expected \"Type(name)\""},
        {".I {\n id 0 : integer\n}\n.T {\n\n a 0 : *I(nope)\n}\n",
         "schema line 6: map field \"a\" of T: I has no field \"nope\" to key the map by"},
        {".I {\n id 0 : *integer\n}\n.T {\n a 0 : *I(id)\n}\n",
         "schema line 5: map field \"a\" of T: the key field \"id\" of I must be an integer or a string"},
        {".I {\n id 0 : integer(2)\n}\n.T {\n a 0 : *I(id)\n}\n",
         "the key field \"id\" of I must be an integer or a string"},
        {".T {\n a 0 : *double(x)\n}\n",
         "schema line 2: map field \"a\" of T: expected a record type, found \"double\""},
        {".T {\n a 0 : integer extra\n}\n",
         "schema line 2: expected a field \"name tag : type\", found \"a 0 : integer extra\""},
        {"# c\n.T {\n a 0 : integer\n", "schema line 3: type block \"T\" is not closed"},
        {".T {\n}\n}\n", "schema line 3: a closing \"}\" without an open block"},
        {"a 0 : integer\n", "schema line 1: expected a block, found \"a 0 : integer\" outside any block"},
    };
    for (const Case& c : cases) {
        try {
            Extended(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SpSchemaError& e) {
            // The expected text may stand anywhere in the message, so a row can leave out the line
            // number or the tail.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                << e.what() << "\n  wanted: " << c.error;
        }
    }
}

TEST(SpExtendedSchema, TheBaseDialectStillRefusesOrIgnoresTheExtensions) {
    SprotoTest::LogCapture log;
    // Nesting after fields is refused as before; double is an unknown type there.
    EXPECT_THROW(SpTypeManager::Import(".A {\n x 0 : integer\n B {\n y 0 : integer\n }\n}\n"), SpSchemaError);
    auto m = SpTypeManager::Import(".A {\n x 0 : double\n}\n");
    // An unknown type name does not stop the base import: the field keeps a null Type and a
    // warning is logged, whereas nesting after fields throws.
    EXPECT_FALSE(m->GetType("A")->GetFieldByName("x")->Type);
    EXPECT_FALSE(m->Double());
    EXPECT_TRUE(log.Contains("the type \"double\" is not defined"));
}

}  // namespace
