#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "SprotoTestSupport.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpTypeManager.h"

namespace {

using SprotoTest::Content;
using SprotoTest::Hex;
using SprotoTest::StreamOf;

// All has a field of each built-in kind, alone and as an array, so most tests need no other type.
// Its tags 10 to 19 are unused, which makes the encoder write a long skip before far. Node refers
// to itself and serves the recursion tests.
const char* kSchema = R"(.package {
    type 0 : integer
    session 1 : integer
}
.Phone {
    number 0 : string
    type 1 : integer
}
.Person {
    name 0 : string
    id 1 : integer
    email 2 : string
    phone 3 : *Phone
}
.All {
    i 0 : integer
    b 1 : boolean
    s 2 : string
    raw 3 : bytes
    ints 4 : *integer
    flags 5 : *boolean
    names 6 : *string
    blobs 7 : *bytes
    people 8 : *Person
    one 9 : Person
    far 20 : integer
}
.Node {
    value 0 : integer
    next 1 : Node
}
)";

// The codec is a reference obtained from the type manager, so m has to be declared first and has
// to live as long as codec is used.
class SpCodecTest : public ::testing::Test {
protected:
    std::shared_ptr<SpTypeManager> m = SpTypeManager::Import(kSchema);
    SpCodec& codec = m->Codec();

    // A failed encode is recorded as a test failure and gives an empty vector, so the caller's
    // comparison still runs instead of dereferencing a null stream.
    std::vector<uint8_t> Encode(const char* type, const SpObject& value) {
        auto s = codec.Encode(type, &value);
        EXPECT_TRUE(s) << type;
        return s ? Content(*s) : std::vector<uint8_t>{};
    }
    // Adds no expectation of its own, because many tests want the null result. The input stream is
    // gone when this returns, so the decoded value has to stand without it.
    SpObjectPtr Decode(const char* type, const std::vector<uint8_t>& bytes) {
        SpStream s = StreamOf(bytes);
        return codec.Decode(type, &s);
    }
};

TEST_F(SpCodecTest, HeaderVectors) {
    // The count 2 is followed by one entry per field holding (value + 1) * 2: type 1 gives 04 and
    // session 5 gives 0C, each with the low byte first.
    EXPECT_EQ(Encode("package", SpObject(ArgType::Table, {"type", 1, "session", 5})),
              Hex("02 00 04 00 0C 00"));
    // Only tag 1: a skip entry 1 first.
    EXPECT_EQ(Encode("package", SpObject(ArgType::Table, {"session", 5})), Hex("02 00 01 00 0C 00"));
    // A table without fields is still a valid record, made of a zero count alone.
    EXPECT_EQ(Encode("package", SpObject(ArgType::Table, {})), Hex("00 00"));
    auto header = Decode("package", Hex("02 00 04 00 0C 00"));
    ASSERT_TRUE(header && header->IsTable());
    EXPECT_EQ((*header)["type"]->AsInt(), 1);
    EXPECT_EQ((*header)["session"]->AsInt(), 5);
    // The list is compared in order, so decoding must insert the keys in tag order.
    EXPECT_EQ(header->AsSpDict()->Keys(), (std::vector<std::string>{"type", "session"}));
}

TEST_F(SpCodecTest, IntegerPlacement) {
    struct Case {
        SpObject value;
        const char* bytes;
    };
    // An inline entry is (value + 1) * 2 in 16 bits. 32766 gives 65534, or FE FF, and is the
    // largest that fits; 32767 would need 65536 and moves to a 4-byte data part, as does a
    // negative value. A 64-bit value takes 8 bytes even when it is as small as 1.
    const Case cases[] = {
        {SpObject(0), "01 00 02 00"},
        {SpObject(32766), "01 00 FE FF"},
        {SpObject(32767), "01 00 00 00 04 00 00 00 FF 7F 00 00"},
        {SpObject(-1), "01 00 00 00 04 00 00 00 FF FF FF FF"},
        {SpObject(int64_t{1}), "01 00 00 00 08 00 00 00 01 00 00 00 00 00 00 00"},
        {SpObject(int64_t{-2}), "01 00 00 00 08 00 00 00 FE FF FF FF FF FF FF FF"},
    };
    for (const Case& c : cases) {
        SpObject v;
        v.Insert("i", std::make_shared<SpObject>(c.value));
        EXPECT_EQ(Encode("All", v), Hex(c.bytes)) << c.bytes;
        auto back = Decode("All", Hex(c.bytes));
        ASSERT_TRUE(back);
        // The width on the wire brings back the integer's type, so a small 64-bit value does not
        // return as a 32-bit one.
        EXPECT_EQ((*back)["i"]->Type(), c.value.Type());
        EXPECT_EQ((*back)["i"]->AsLong(), c.value.AsLong());
    }
}

TEST_F(SpCodecTest, SkipsBooleansAndFarTags) {
    SpObject v(ArgType::Table, {"b", false, "far", 3});
    // Skip 1 (tag 0), false at 1, skip 2*19-3 = 35 up to tag 20, 3 inline.
    EXPECT_EQ(Encode("All", v), Hex("04 00 01 00 02 00 23 00 08 00"));
    auto back = Decode("All", Hex("04 00 01 00 02 00 23 00 08 00"));
    EXPECT_FALSE((*back)["b"]->AsBoolean());
    EXPECT_EQ((*back)["far"]->AsInt(), 3);
    // A skipped tag leaves its key absent; it does not become a zero.
    EXPECT_FALSE((*back)["i"]);
}

TEST_F(SpCodecTest, Arrays) {
    auto ints = [](std::initializer_list<SpArg> xs) {
        return std::make_shared<SpObject>(ArgType::Array, xs);
    };
    struct Case {
        SpObjectPtr list;
        const char* bytes;
    };
    // Entry 07 skips (7 + 1) / 2 = 4 tags to reach ints at tag 4. The data part starts with the
    // element size: two 4-byte values give length 1 + 2 * 4 = 9. One 64-bit element widens them
    // all to 8 bytes, so the length is 1 + 2 * 8 = 17. An empty list still sends its size byte.
    const Case cases[] = {
        {ints({1, -1}), "02 00 07 00 00 00 09 00 00 00 04 01 00 00 00 FF FF FF FF"},
        {ints({1, int64_t{2}}),
         "02 00 07 00 00 00 11 00 00 00 08 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"},
        {ints({}), "02 00 07 00 00 00 01 00 00 00 04"},
    };
    for (const Case& c : cases) {
        SpObject v;
        v.Insert("ints", c.list);
        EXPECT_EQ(Encode("All", v), Hex(c.bytes)) << c.bytes;
        auto back = Decode("All", Hex(c.bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ((*back)["ints"]->AsArray()->size(), c.list->AsArray()->size());
    }

    // Entry 09 skips five tags, and three data parts follow. Booleans take one byte each with no
    // size byte in front. Strings and byte blocks carry their own 4-byte lengths, so names takes
    // (4 + 2) + (4 + 2) = 12 bytes. A byte block is accepted as an element of a string list.
    SpObject v(ArgType::Table, {"flags", ints({true, false}), "names", ints({"ab", SpBytes{0, 1}}), "blobs",
                                ints({SpBytes{7}})});
    auto bytes = Encode("All", v);
    EXPECT_EQ(bytes, Hex("04 00 09 00 00 00 00 00 00 00"
                         "02 00 00 00 01 00"
                         "0C 00 00 00 02 00 00 00 61 62 02 00 00 00 00 01"
                         "05 00 00 00 01 00 00 00 07"));
    auto back = Decode("All", bytes);
    EXPECT_TRUE((*(*back)["flags"]->AsArray())[0]->AsBoolean());
    // The expected string is given its length because its first character is zero, which would
    // otherwise end the literal at once.
    EXPECT_EQ(*(*(*back)["names"]->AsArray())[1]->AsString(), std::string("\0\1", 2));
    EXPECT_EQ(*(*(*back)["blobs"]->AsArray())[0]->AsBytes(), SpBytes{7});
}

TEST_F(SpCodecTest, NestedRecordsRoundTrip) {
    auto phone = [](const char* n, int t) {
        return std::make_shared<SpObject>(ArgType::Table,
                                          std::initializer_list<SpArg>{"number", n, "type", t});
    };
    auto person = std::make_shared<SpObject>(
        ArgType::Table, std::initializer_list<SpArg>{
                            "name", "Alice", "id", 10000, "email", "a@b", "phone",
                            std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{
                                                                           phone("123", 1), phone("", 2)})});
    // The same person object is used twice and written out in full at both places. Field s is
    // given as bytes but reads back as a string, since the schema decides the kind on decoding.
    SpObject all(ArgType::Table,
                 {"people", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{person}),
                  "one", person, "s", SpBytes{'h', 'i'}, "raw", SpBytes{0, 0xFF}});
    auto bytes = Encode("All", all);
    auto back = Decode("All", bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*(*back)["s"]->AsString(), "hi");
    EXPECT_EQ(*(*back)["raw"]->AsBytes(), (SpBytes{0, 0xFF}));
    auto one = (*back)["one"];
    EXPECT_EQ(*(*one)["name"]->AsString(), "Alice");
    EXPECT_EQ((*one)["id"]->AsInt(), 10000);
    auto phones = (*one)["phone"]->AsArray();
    ASSERT_EQ(phones->size(), 2u);
    EXPECT_EQ(*(*(*phones)[0])["number"]->AsString(), "123");
    EXPECT_EQ((*(*phones)[1])["type"]->AsInt(), 2);
    // Re-encoding the decoded value gives the same bytes.
    EXPECT_EQ(Encode("All", *back), bytes);
}

// The values of one decoded message share their memory; any part kept on its own must stay valid
// after the rest is gone, wherever it is released, and the parts stay free to change.
TEST_F(SpCodecTest, DecodedValuesOutliveTheirMessage) {
    SpObject all(
        ArgType::Table,
        {"ints", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{1, 70000}), "names",
         std::make_shared<SpObject>(ArgType::Array,
                                    std::initializer_list<SpArg>{"a long name that is not short"}),
         "one", std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"name", "Bob"})});
    const auto bytes = Encode("All", all);

    // These three outlive the block below, and each holds a different sort of part: a single
    // value, the bare array inside a value, and a whole record.
    SpObjectPtr name;
    std::shared_ptr<SpArray> ints;
    SpObjectPtr one;
    {
        auto back = Decode("All", bytes);
        ASSERT_TRUE(back);
        name = (*(*back)["names"])[0];
        ints = (*back)["ints"]->AsArray();
        one = (*back)["one"];
    }
    // Later messages, small and large (their memory is reused from message to message), never touch
    // what an earlier one still holds.
    for (int i = 0; i < 40; ++i) {
        // Even rounds use a 40000-character string and odd rounds one of 30, so large and small
        // messages alternate while the three kept parts are still alive.
        SpObject other(
            ArgType::Table,
            {"s", std::string(i % 2 ? 30 : 40000, static_cast<char>('a' + i % 26)), "names",
             std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{"x", "y", "z"})});
        auto decoded = Decode("All", Encode("All", other));
        ASSERT_TRUE(decoded);
        EXPECT_EQ((*decoded)["s"]->AsString()->size(), i % 2 ? 30u : 40000u);
    }
    EXPECT_EQ(*name->AsString(), "a long name that is not short");
    ASSERT_EQ(ints->size(), 2u);
    EXPECT_EQ((*ints)[1]->AsInt(), 70000);
    // Growing the decoded array must work like growing any other vector, although its first
    // elements came from the message's shared memory.
    ints->push_back(std::make_shared<SpObject>(int32_t{3}));
    one->Set("name", std::make_shared<SpObject>("Carol"));
    EXPECT_EQ(*(*one)["name"]->AsString(), "Carol");
    // Even the slots of a decoded record may be changed in size afterwards.
    auto slots = one->AsSpDict();
    // Keys and values are separate lists that belong together by position. The hundred extra
    // values have no keys, so the list is cut back to the number of keys before the record is
    // cloned.
    for (int i = 0; i < 100; ++i)
        slots->Values().push_back(nullptr);
    slots->Values().resize(slots->Keys().size());
    // The clone is taken while the record is alive and read after the record is released, which
    // shows that it shares nothing that dies with it.
    auto copy = one->DeepClone();

    // Released on other threads, in any order.
    std::thread a([n = std::move(name)]() mutable { n.reset(); });
    // Moving the pointer into the lambda leaves no reference behind on this thread, so the release
    // really happens on the other one.
    std::thread b([i = std::move(ints)]() mutable { i.reset(); });
    a.join();
    b.join();
    one.reset();
    EXPECT_EQ(*(*copy)["name"]->AsString(), "Carol");

    // A record that fails to decode leaves nothing behind either (the sanitizer run checks).
    EXPECT_FALSE(Decode("All", Hex("01 00 00 00 03 00 00 00 01 02 03")));
}

// Every way a part of a decoded message can be taken out keeps it valid once the message, its
// buffer and even its schema are gone, and the part alone keeps the message's memory.
TEST_F(SpCodecTest, EveryPartTakenOutOfAMessageOutlivesIt) {
    SpObject all(
        ArgType::Table,
        {"names",
         std::make_shared<SpObject>(
             ArgType::Array, std::initializer_list<SpArg>{"first of the long names", "second long name!"}),
         "people",
         std::make_shared<SpObject>(
             ArgType::Array,
             std::initializer_list<SpArg>{std::make_shared<SpObject>(
                 ArgType::Table,
                 std::initializer_list<SpArg>{"name", "Dora the long-named person", "id", 4})}),
         "one",
         std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"name", "Eve", "id", 5})});
    const auto bytes = Encode("All", all);
    auto nameOf = [](const SpObject& record) { return *record["name"]->AsString(); };

    // Each case takes one part out of the message and answers a reader of it.
    using Reader = std::function<std::string()>;
    const std::vector<std::pair<const char*, std::function<Reader(const SpObjectPtr&)>>> cases = {
        {"an element copied out",
         [](const SpObjectPtr& back) {
             SpRef kept = (*(*back)["names"]->AsArray())[0];
             return [kept] { return *kept->AsString(); };
         }},
        {"an element moved out",
         [](const SpObjectPtr& back) {
             SpRef kept = std::move((*(*back)["names"]->AsArray())[1]);
             return [kept = std::make_shared<SpRef>(std::move(kept))] { return *(*kept)->AsString(); };
         }},
        {"an element as a pointer",
         [&](const SpObjectPtr& back) {
             SpObjectPtr kept = (*(*back)["people"]->AsArray())[0];
             return [kept, nameOf] { return nameOf(*kept); };
         }},
        {"a record copied by value",
         [&](const SpObjectPtr& back) {
             auto kept = std::make_shared<SpObject>(*(*back)["one"]);
             return [kept, nameOf] { return nameOf(*kept); };
         }},
        {"a record moved by value",
         [&](const SpObjectPtr& back) {
             auto kept = std::make_shared<SpObject>(std::move(*(*back)["one"]));
             return [kept, nameOf] { return nameOf(*kept); };
         }},
        {"a value made from a payload",
         [&](const SpObjectPtr& back) {
             auto kept = std::make_shared<SpObject>((*back)["people"]->Value());
             return [kept, nameOf] { return nameOf(*(*kept->AsArray())[0]); };
         }},
        {"a record's slots",
         [](const SpObjectPtr& back) {
             auto kept = (*back)["one"]->AsSpDict();
             return [kept] { return *(*kept)["name"]->AsString(); };
         }},
        {"a record's key set",
         [](const SpObjectPtr& back) {
             auto kept = (*back)["one"]->AsSpDict()->KeyArray();
             return [kept] { return (*kept)[0]; };
         }},
    };
    const std::vector<std::string> expected = {"first of the long names",
                                               "second long name!",
                                               "Dora the long-named person",
                                               "Eve",
                                               "Eve",
                                               "Dora the long-named person",
                                               "Eve",
                                               "name"};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        auto schema = SpTypeManager::Import(kSchema);
        std::vector<uint8_t> buffer = bytes;
        std::weak_ptr<SpObject> message;
        Reader read;
        {
            SpStream s = StreamOf(buffer);
            auto back = schema->Codec().Decode("All", &s);
            ASSERT_TRUE(back);
            message = back;
            read = cases[i].second(back);
        }
        buffer.assign(buffer.size(), 0xEE);
        schema.reset();
        EXPECT_FALSE(message.expired());
        EXPECT_EQ(read(), expected[i]);
        read = nullptr;
        EXPECT_TRUE(message.expired());
    }
}

// One message read on several threads at once (each taking parts out and dropping them), and
// ended by whichever lets go last.
TEST_F(SpCodecTest, AMessageIsReadOnManyThreadsAndEndsWithTheLast) {
    auto person = std::make_shared<SpObject>(
        ArgType::Table, std::initializer_list<SpArg>{"name", "Gus with a longer name", "id", 9});
    SpObject all(
        ArgType::Table,
        {"people", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{person, person}),
         "ints", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{1, 2, 3})});
    auto back = Decode("All", Encode("All", all));
    ASSERT_TRUE(back);
    std::weak_ptr<SpObject> message = back;
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([msg = back, &wrong]() mutable {
            for (int i = 0; i < 2000; ++i) {
                SpObjectPtr p = (*(*msg)["people"])[i % 2];
                auto ints = (*msg)["ints"]->AsArray();
                SpRef kept = (*ints)[static_cast<size_t>(i % 3)];
                if (*(*p)["name"]->AsString() != "Gus with a longer name" || kept->AsInt() != i % 3 + 1)
                    ++wrong;
            }
            msg.reset();
        });
    }
    back.reset();
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(message.expired());
}

// Changing a decoded message with its own parts (moving a value to another slot, growing its
// arrays) never makes it hold itself: it still ends with its last outside owner.
TEST_F(SpCodecTest, AMessageChangedWithItsOwnPartsStillEnds) {
    SpObject all(
        ArgType::Table,
        {"ints", std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{1, 2}), "one",
         std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"name", "Fay"}), "people",
         std::make_shared<SpObject>(ArgType::Array, std::initializer_list<SpArg>{})});
    std::weak_ptr<SpObject> message;
    {
        auto back = Decode("All", Encode("All", all));
        ASSERT_TRUE(back);
        message = back;
        auto ints = (*back)["ints"];
        for (int i = 0; i < 50; ++i)
            ints->Append((*ints)[i % 2]);
        (*back)["people"]->Append((*back)["one"]);
        back->Set("one", nullptr);
        back->Insert("one", (*(*back)["people"])[0]);
        ints->Set(0, back);
        auto slots = back->AsSpDict();
        slots->Values().push_back((*back)["ints"]);
        slots->Values().resize(slots->Keys().size());
        EXPECT_EQ((*ints)[51]->AsInt(), 2);
        EXPECT_EQ(*(*(*back)["one"])["name"]->AsString(), "Fay");
    }
    EXPECT_TRUE(message.expired());
}

TEST_F(SpCodecTest, WhatIsLeftOut) {
    // Wrong kinds, unknown keys and built-in types as records.
    SpObject v(ArgType::Table, {"i", "text", "b", 1, "raw", "text", "unknown", 5});
    // A field of the wrong kind is dropped without failing the record, and here nothing remains
    // but the zero count. The integer 1 does not pass for a boolean, nor a string for bytes,
    // although bytes do pass for a string.
    EXPECT_EQ(Encode("All", v), Hex("00 00"));
    EXPECT_FALSE(codec.Encode("integer", &v));
    EXPECT_FALSE(codec.Encode("nope", &v));
    EXPECT_FALSE(codec.Encode(m->GetType("All").get(), nullptr));
    // A payload that disagrees with its kind fails the message.
    SpObject bad;
    // The value goes in as an integer and then has only its payload replaced. Its kind still
    // matches the field, so it is not left out like the values above, and the mismatch is found
    // while writing.
    bad.Insert("i", 5);
    bad["i"]->SetValue(std::string("x"));
    SprotoTest::LogCapture log;
    EXPECT_FALSE(codec.Encode("All", &bad));
    EXPECT_TRUE(log.Contains("SpCodec encode error"));
    // A wrong element cannot be dropped as a wrong field can: it fails the whole encode.
    SpObject badArray(ArgType::Table, {"ints", std::make_shared<SpObject>(
                                                   ArgType::Array, std::initializer_list<SpArg>{"x"})});
    EXPECT_FALSE(codec.Encode("All", &badArray));
}

// A null pointer means failure, so a record without known fields has to be a real object of kind
// Null. In the second vector, entry 3B is 59 and skips (59 + 1) / 2 = 30 tags. Tag 30 then owns
// the data part AA BB, and entry 04 is the inline value 1 at tag 31.
TEST_F(SpCodecTest, DecodedRecordWithoutValuesIsNull) {
    auto v = Decode("All", Hex("00 00"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Type(), ArgType::Null);
    // Unknown tags are skipped: a data part at tag 30 and an inline value at 31.
    v = Decode("All", Hex("03 00 3B 00 00 00 04 00 02 00 00 00 AA BB"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Type(), ArgType::Null);
}

TEST_F(SpCodecTest, BadRecordsFailCleanly) {
    struct Case {
        const char* bytes;
        const char* why;
    };
    // The first entry in most of these is a skip that selects the field. For example, 0B is 11 and
    // skips six tags to names, whose data part has 6 bytes; its first element claims 5, but only 2
    // remain after the element's own length.
    const Case cases[] = {
        {"01 00 00 00 05 00 00 00 01 02 03 04 05", "integer of 5 bytes"},
        {"02 00 01 00 00 00 01 00 00 00 01", "boolean in the data area"},
        {"02 00 03 00 00 00 FF 00 00 00 61", "string longer than what remains"},
        {"02 00 03 00 00 00 FF FF FF FF", "negative length"},
        {"02 00 07 00 00 00 05 00 00 00 03 01 00 00 00", "element size 3"},
        {"02 00 0B 00 00 00 06 00 00 00 05 00 00 00 61 62", "element longer than its array"},
        {"02 00 03 00 04 00", "inline value for a string"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Decode("All", Hex(c.bytes))) << c.why;
    // Count and entries that run past the content raise the stream error.
    EXPECT_THROW(Decode("All", Hex("05 00 02 00")), SpStreamError);
    // A single byte is half a field count. The line before promises five entries, or ten bytes,
    // and supplies two.
    EXPECT_THROW(Decode("All", Hex("01")), SpStreamError);
}

// Entry 0F is 15 and skips eight tags, from 1 to 8, to reach one. Its length of 10 is correct for
// the outer record; only the string inside is wrong, claiming 16 bytes where 2 remain. The same
// fault at the top level would fail the whole decode.
TEST_F(SpCodecTest, NestedFailureOnlyLosesThatField) {
    // "one" holds a record whose string claims more bytes than the record has; "i" still decodes.
    auto v = Decode("All", Hex("03 00 02 00 0F 00 00 00 0A 00 00 00 01 00 00 00 10 00 00 00 61 62"));
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["i"]->AsInt(), 0);
    EXPECT_FALSE((*v)["one"]);
}

TEST_F(SpCodecTest, DeepRecursionFailsWithoutExhaustingTheStack) {
    // value 1, next = ... 100000 levels of Node built from the inside out.
    const int levels = 100000;
    std::vector<uint8_t> record;
    for (int i = 0; i < levels; ++i) {
        // Each level is its 10-byte prefix plus everything inside it.
        const uint32_t inner = static_cast<uint32_t>(10 * (levels - 1 - i) + 4);
        // The prefix is the count 2, value 1 inline and a data entry for next, six bytes in all;
        // the 4-byte length written below makes it ten.
        for (uint8_t b : Hex("02 00 04 00 00 00"))
            record.push_back(b);
        for (int b = 0; b < 4; ++b)
            record.push_back(static_cast<uint8_t>(inner >> (8 * b)));
    }
    // The innermost record has a value and no next. These are the 4 bytes added to every inner
    // length, so the last prefix carries the length 4.
    for (uint8_t b : Hex("01 00 04 00"))
        record.push_back(b);
    EXPECT_FALSE(Decode("Node", record));

    // A chain within the limit decodes.
    SpObjectPtr chain = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"value", 1});
    for (int i = 0; i < 50; ++i) {
        chain = std::make_shared<SpObject>(ArgType::Table,
                                           std::initializer_list<SpArg>{"value", 1, "next", chain});
    }
    auto back = Decode("Node", Encode("Node", *chain));
    ASSERT_TRUE(back);
    int depth = 0;
    for (auto p = back; (*p)["next"]; p = (*p)["next"])
        ++depth;
    // Fifty wraps around the first record make 51 records joined by 50 links, and the loop counts
    // links.
    EXPECT_EQ(depth, 50);

    // A value that contains itself cannot be encoded.
    auto loop = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{"value", 1});
    loop->Insert("next", loop);
    EXPECT_FALSE(codec.Encode("Node", loop.get()));
    // The record holds a shared pointer to itself, so its count would never reach zero and it
    // would leak unless the link is taken out.
    loop->AsTable()->Remove("next");
}

// Uses the form of Pack that returns a new stream; the padding test below uses the one that
// appends to a given stream.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& in) {
    SpStream s = StreamOf(in);
    auto out = SpPacker::Pack(&s);
    return Content(*out);
}

TEST(SpPackerTest, PackingVectors) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each group of eight starts with a byte whose bits mark the nonzero bytes, lowest bit first.
    // In the first case bytes 0, 2 and 4 are nonzero, giving 1 + 4 + 16 = 0x15, and the short
    // input counts as padded with zeros. A full group is written as FF, the number of groups in
    // the run minus one, and the raw bytes. Six nonzero bytes do not open a run, as 3F shows, but
    // can extend one.
    const Case cases[] = {
        {"02 00 04 00 0C 00", "15 02 04 0C"},
        {"01 02 03 04 05 06 07 08", "FF 00 01 02 03 04 05 06 07 08"},
        {"01 02 03 04 05 06 00 00 01 02 03 04 05 06 07 08",
         "3F 01 02 03 04 05 06 FF 00 01 02 03 04 05 06 07 08"},
        // A group with two zeros joins a run already open.
        {"01 02 03 04 05 06 07 08 01 00 03 00 05 06 07 08 00 00 00 00 00 00 00 00",
         "FF 01 01 02 03 04 05 06 07 08 01 00 03 00 05 06 07 08 00"},
        {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01", "00 80 01"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pack(Hex(c.in)), Hex(c.out)) << c.in;
}

TEST(SpPackerTest, LongRunsSplitAt256Groups) {
    std::vector<uint8_t> in(300 * 8, 0x11);
    auto packed = Pack(in);
    // The byte after FF holds groups minus one, so a run ends at 256 groups with 255. The other 44
    // groups start a second run with 43, and each run adds two bytes of its own.
    ASSERT_EQ(packed.size(), 2 + 256 * 8 + 2 + 44 * 8u);
    EXPECT_EQ(packed[0], 0xFF);
    EXPECT_EQ(packed[1], 255);
    EXPECT_EQ(packed[2 + 256 * 8], 0xFF);
    EXPECT_EQ(packed[3 + 256 * 8], 43);
}

TEST(SpPackerTest, PaddingGoesIntoTheInputWhenItFits) {
    SpStream s = StreamOf(Hex("02 00 04 00 0C 00"));
    SpStream roomy(16);
    roomy.Write(Hex("02 00 04 00 0C 00"));
    // Packing has to cover the content from its first byte whatever the position is, and put the
    // position back afterwards.
    roomy.Position(1);
    SpStream out;
    EXPECT_TRUE(SpPacker::Pack(&roomy, &out));
    EXPECT_EQ(roomy.Length(), 8);
    EXPECT_EQ(roomy.Position(), 1);
    EXPECT_TRUE(SpPacker::Pack(&s, &out));
    EXPECT_EQ(s.Length(), 6);
    // Both calls write to the same stream, the second after the first. The output is the same
    // whether or not the input itself was lengthened to 8.
    EXPECT_EQ(Content(out), Hex("15 02 04 0C 15 02 04 0C"));
}

TEST(SpPackerTest, UnpackRoundTripsAndRejectsTruncation) {
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Lengths are whole groups because padding cannot be told from data after unpacking. Zero
        // is among them, so empty input is covered too.
        std::vector<uint8_t> data(static_cast<size_t>(rng() % 600) * 8);
        for (auto& b : data)
            b = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
        SpStream packed = StreamOf(Pack(data));
        auto back = SpPacker::Unpack(&packed);
        ASSERT_TRUE(back);
        ASSERT_EQ(Content(*back), data);
        // Unpacking leaves the result positioned at its end, not at its start.
        EXPECT_EQ(back->Position(), back->Tail());
    }
    // Each input stops early: a run of two groups with 10 of its 16 bytes, a run without its
    // count, two marked bytes with one present, and a run of one group with a single byte.
    for (const char* bad : {"FF 01 01 02 03 04 05 06 07 08 09 0A", "FF", "03 01", "FF 00 01"}) {
        SpStream s = StreamOf(Hex(bad));
        EXPECT_FALSE(SpPacker::Unpack(&s)) << bad;
    }
    // The 6 bytes packed earlier come back as 8: the padding stays, and the reader has to tolerate
    // the trailing zeros.
    SpStream ok = StreamOf(Hex("15 02 04 0C"));
    auto out = SpPacker::Unpack(&ok);
    ASSERT_TRUE(out);
    EXPECT_EQ(Content(*out), Hex("02 00 04 00 0C 00 00 00"));
}

}  // namespace
