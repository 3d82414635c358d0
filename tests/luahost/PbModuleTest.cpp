/*
 * Checks the Lua protobuf modules against libprotobuf itself. Schemas reach Lua as serialized
 * descriptor sets through pb.load; Lua tables are then encoded, and the bytes are compared with
 * those of a C++ message holding the same values, or parsed by a generated class. Decoding is
 * checked inside Lua with asserts. The fixture loads descriptor.proto and struct.proto, so the
 * library's own messages serve as ready-made test types. Bad input goes through Try, which gives
 * back the error text.
 */
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/struct.pb.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "engine/lua/LuaApi.h"
#include "luahost/PbModule.h"
#include "support/RawLuaTest.h"

namespace {

// The descriptor set of a file the library itself was generated from, with its imports first.
std::string SetOf(const google::protobuf::FileDescriptor* file) {
    // Imports go in front because a file can only be built once the files it imports are known.
    // Only direct imports are added, which is enough here: descriptor.proto and struct.proto
    // import nothing.
    google::protobuf::FileDescriptorSet set;
    for (int i = 0; i < file->dependency_count(); ++i)
        file->dependency(i)->CopyTo(set.add_file());
    file->CopyTo(set.add_file());
    return set.SerializeAsString();
}

// A Lua state with `pb` and `protobuf.c` as globals, descriptor.proto and struct.proto loaded, and a
// deep comparison `same(a, b)`.
class PbModuleTest : public Testing::RawLuaTest {
protected:
    // Everything the chunk at the end uses must be set as a global first: the module and the two
    // descriptor strings.
    void SetUp() override {
        RawLuaTest::SetUp();
        Open("pb", luaopen_pb);
        Open("protobufc", luaopen_protobuf_c);
        SetString("DESCRIPTOR", SetOf(google::protobuf::FileDescriptorProto::descriptor()->file()));
        SetString("STRUCT", SetOf(google::protobuf::Struct::descriptor()->file()));
        Run(R"(assert(pb.load(DESCRIPTOR) == true and pb.load(STRUCT) == true))");
    }
};

// The message under test happens to describe a proto file, but it is plain data here and is not
// loaded as a schema. On the way back, an unset single field such as syntax is nil, while an unset
// repeated one such as public_dependency is an empty table.
TEST_F(PbModuleTest, EncodesTheBytesOfTheGeneratedClasses) {
    // descriptor.proto (proto2): nested and repeated messages, enums by name and number, strings,
    // booleans, 32- and 64-bit integers, doubles.
    google::protobuf::FileDescriptorProto file;
    // The Lua table further down must mirror the values set from here on, or the byte comparison
    // fails.
    file.set_name("game/login.proto");
    file.set_package("game");
    file.add_dependency("common.proto");
    auto* msg = file.add_message_type();
    msg->set_name("Login");
    auto* field = msg->add_field();
    field->set_name("account");
    field->set_number(1);
    field->set_type(google::protobuf::FieldDescriptorProto::TYPE_STRING);
    field->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
    field = msg->add_field();
    field->set_name("when");
    field->set_number(2);
    field->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT64);
    field->set_label(google::protobuf::FieldDescriptorProto::LABEL_REPEATED);
    // proto2 keeps track of whether a field is set, so an empty string that was set is still
    // written, as a tag and a zero length. The encoder must do the same, and likewise for the
    // false below.
    field->set_default_value("");
    msg->mutable_options()->set_deprecated(false);
    auto* option = msg->mutable_options()->add_uninterpreted_option();
    // A Lua number is a double, and 2^52 is held exactly in one. The negative value beside it does
    // not fit into 32 bits.
    option->set_positive_int_value(uint64_t{1} << 52);
    option->set_negative_int_value(-5000000000);
    option->set_double_value(0.125);
    option->add_name()->set_name_part("n");
    option->mutable_name(0)->set_is_extension(true);
    file.mutable_options()->set_optimize_for(google::protobuf::FileOptions::LITE_RUNTIME);

    // Enum values are given both by name and by number: type 3 is TYPE_INT64 and label 1 is
    // LABEL_OPTIONAL. The key not_a_field has no field in the message and must be passed over
    // without an error or any bytes.
    Run(R"(
        login = {
            name = "game/login.proto", package = "game", dependency = {"common.proto"},
            message_type = {{
                name = "Login",
                field = {
                    {name = "account", number = 1, type = "TYPE_STRING", label = 1},
                    {name = "when", number = 2, type = 3, label = "LABEL_REPEATED", default_value = ""},
                },
                options = {deprecated = false, uninterpreted_option = {{
                    positive_int_value = 2^52, negative_int_value = -5000000000, double_value = 0.125,
                    name = {{name_part = "n", is_extension = true}}}}},
            }},
            options = {optimize_for = "LITE_RUNTIME"},
            not_a_field = "ignored",
        }
        bytes = pb.encode("google.protobuf.FileDescriptorProto", login)
    )");
    // Byte equality also covers the order of the fields, not just their values.
    EXPECT_EQ(GetString("bytes"), file.SerializeAsString());

    // Decoding gives the present fields back, enums as numbers.
    Run(R"(
        local back = pb.decode("google.protobuf.FileDescriptorProto", bytes)
        local f = back.message_type[1].field
        assert(back.name == "game/login.proto" and back.package == "game" and back.syntax == nil)
        assert(f[1].type == 9 and f[2].type == 3 and f[2].label == 3 and f[1].json_name == nil)
        assert(back.options.optimize_for == 3 and back.options.java_package == nil)
        local o = back.message_type[1].options.uninterpreted_option[1]
        assert(o.positive_int_value == 2^52 and o.negative_int_value == -5000000000 and o.double_value == 0.125)
        assert(same(back.dependency, {"common.proto"}) and same(back.public_dependency, {}))
    )");
}

TEST_F(PbModuleTest, Proto3ScalarsPackedArraysAndMapsEncodeAsLibprotobufDoes) {
    // Every scalar kind, a packed array and a one-entry map (map order is not fixed); the peer is a
    // dynamic message filled through reflection and serialized by libprotobuf.
    google::protobuf::FileDescriptorSet set;
    // The same descriptor goes both into the C++ pool and, as part of the set, into pb.load, so
    // the two sides cannot disagree about the schema.
    auto* file = set.add_file();
    file->set_name("kinds.proto");
    file->set_package("t");
    file->set_syntax("proto3");
    auto* msg = file->add_message_type();
    msg->set_name("Kinds");
    using FD = google::protobuf::FieldDescriptorProto;
    // `zero` and `none` are left unset in the peer, while the Lua table gives them 0 and "". A
    // proto3 scalar without presence is not written when it holds its default, so the bytes must
    // still agree.
    const std::pair<const char*, FD::Type> scalars[] = {
        {"i32", FD::TYPE_INT32},     {"i64", FD::TYPE_INT64},   {"u32", FD::TYPE_UINT32},
        {"u64", FD::TYPE_UINT64},    {"s32", FD::TYPE_SINT32},  {"s64", FD::TYPE_SINT64},
        {"f32", FD::TYPE_FIXED32},   {"f64", FD::TYPE_FIXED64}, {"sf32", FD::TYPE_SFIXED32},
        {"sf64", FD::TYPE_SFIXED64}, {"fl", FD::TYPE_FLOAT},    {"db", FD::TYPE_DOUBLE},
        {"ok", FD::TYPE_BOOL},       {"text", FD::TYPE_STRING}, {"raw", FD::TYPE_BYTES},
        {"zero", FD::TYPE_INT32},    {"none", FD::TYPE_STRING}};
    // The seventeen scalars take the numbers 1 to 17, clear of 40 and 41 for the list and the map.
    // From 16 on a tag needs two bytes, so both tag sizes occur.
    int number = 1;
    for (const auto& [name, type] : scalars) {
        auto* f = msg->add_field();
        f->set_name(name);
        f->set_number(number++);
        f->set_type(type);
        f->set_label(FD::LABEL_OPTIONAL);
    }
    auto* list = msg->add_field();
    list->set_name("list");
    list->set_number(40);
    // proto3 packs repeated numbers into one block by default. The sint32 type stores them zigzag,
    // so 1, -1 and 300 become 2, 1 and 600.
    list->set_type(FD::TYPE_SINT32);
    list->set_label(FD::LABEL_REPEATED);
    // In a descriptor a map is a repeated field of a nested entry message with key as field 1 and
    // value as field 2. libprotobuf checks that the entry is named after the field, so by_id needs
    // ByIdEntry.
    auto* entry = msg->add_nested_type();
    entry->set_name("ByIdEntry");
    entry->mutable_options()->set_map_entry(true);
    auto* key = entry->add_field();
    key->set_name("key");
    key->set_number(1);
    key->set_type(FD::TYPE_INT32);
    key->set_label(FD::LABEL_OPTIONAL);
    auto* value = entry->add_field();
    value->set_name("value");
    value->set_number(2);
    value->set_type(FD::TYPE_STRING);
    value->set_label(FD::LABEL_OPTIONAL);
    auto* map = msg->add_field();
    map->set_name("by_id");
    map->set_number(41);
    map->set_type(FD::TYPE_MESSAGE);
    map->set_type_name(".t.Kinds.ByIdEntry");
    map->set_label(FD::LABEL_REPEATED);

    // The declaration order matters: the factory uses the pool and the message uses both, and
    // locals are destroyed in reverse, so the message goes first and the pool last.
    google::protobuf::DescriptorPool pool;
    ASSERT_TRUE(pool.BuildFile(*file));
    google::protobuf::DynamicMessageFactory factory(&pool);
    const google::protobuf::Descriptor* d = pool.FindMessageTypeByName("t.Kinds");
    std::unique_ptr<google::protobuf::Message> peer(factory.GetPrototype(d)->New());
    const google::protobuf::Reflection* r = peer->GetReflection();
    auto field = [&](const char* name) { return d->FindFieldByName(name); };
    r->SetInt32(peer.get(), field("i32"), -7);
    r->SetInt64(peer.get(), field("i64"), -5000000000);
    r->SetUInt32(peer.get(), field("u32"), 4000000000u);
    // 2^60 is beyond the range where a double holds every integer, but a power of two is still
    // exact, so Lua can give the same value.
    r->SetUInt64(peer.get(), field("u64"), uint64_t{1} << 60);
    r->SetInt32(peer.get(), field("s32"), -3);
    r->SetInt64(peer.get(), field("s64"), -(int64_t{1} << 40));
    r->SetUInt32(peer.get(), field("f32"), 9);
    r->SetUInt64(peer.get(), field("f64"), 10);
    r->SetInt32(peer.get(), field("sf32"), -11);
    r->SetInt64(peer.get(), field("sf64"), -12);
    r->SetFloat(peer.get(), field("fl"), 0.5f);
    // Negative zero equals 0 but has its sign bit set, so it does not count as the default and is
    // written. Lua cannot tell the two apart by comparing, so the chunk below checks that 1 /
    // back.db is negative.
    r->SetDouble(peer.get(), field("db"), -0.0);
    r->SetBool(peer.get(), field("ok"), true);
    r->SetString(peer.get(), field("text"), "h\xc3\xa9");
    // The length is given because the value begins with a zero byte. The byte 0xFF is not valid
    // UTF-8, which a bytes field accepts.
    r->SetString(peer.get(), field("raw"), std::string("\0\xff", 2));
    for (int v : {1, -1, 300})
        r->AddInt32(peer.get(), field("list"), v);
    // Reflection treats the map as its repeated entry messages, so adding one entry stands for
    // by_id = {[5] = "five"}.
    auto* e = r->AddMessage(peer.get(), field("by_id"));
    e->GetReflection()->SetInt32(e, e->GetDescriptor()->FindFieldByName("key"), 5);
    e->GetReflection()->SetString(e, e->GetDescriptor()->FindFieldByName("value"), "five");

    SetString("KINDS", set.SerializeAsString());
    // After decoding, zero and none are back as 0 and "" although they were not in the bytes, and
    // the map key is the number 5 again.
    Run(R"(
        assert(pb.load(KINDS))
        value = {i32 = -7, i64 = -5000000000, u32 = 4000000000, u64 = 2^60, s32 = -3, s64 = -2^40, f32 = 9,
                 f64 = 10, sf32 = -11, sf64 = -12, fl = 0.5, db = -0.0, ok = true, text = "h\195\169",
                 raw = "\0\255", zero = 0, none = "", list = {1, -1, 300}, by_id = {[5] = "five"}}
        bytes = pb.encode("t.Kinds", value)
        local back = pb.decode("t.Kinds", bytes)
        assert(back.zero == 0 and back.none == "" and back.by_id[5] == "five" and back.list[3] == 300)
        assert(back.u64 == 2^60 and back.s64 == -2^40 and back.db == 0 and 1 / back.db < 0)
    )");
    EXPECT_EQ(GetString("bytes"), peer->SerializeAsString());
}

// Value, ListValue and Struct contain one another, so this walks through nested messages, maps and
// a oneof together. null_value = 0 and the empty struct_value show that a oneof member counts as
// set even when its content is the default.
TEST_F(PbModuleTest, Proto3MapsOneofsAndDefaultsRoundTrip) {
    Run(R"(
        local value = {fields = {
            a = {number_value = 1.5},
            b = {string_value = "x"},
            c = {list_value = {values = {{bool_value = true}, {null_value = 0}, {struct_value = {fields = {}}}}}},
        }}
        bytes = pb.encode("google.protobuf.Struct", value)
        local back = pb.decode("google.protobuf.Struct", bytes)
        assert(same(back, value))
        -- A proto3 scalar without presence reads as its default; a oneof member only when set.
        local empty = pb.decode("google.protobuf.Value", "")
        assert(next(empty) == nil)
        local list = pb.decode("google.protobuf.ListValue", "")
        assert(same(list, {values = {}}))
    )");
    google::protobuf::Struct parsed;
    const std::string bytes = GetString("bytes");
    // With three map entries the order of the bytes is not fixed, so they are parsed by the
    // generated class and not compared directly.
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.fields().at("a").number_value(), 1.5);
    EXPECT_EQ(parsed.fields().at("b").string_value(), "x");
    ASSERT_EQ(parsed.fields().at("c").list_value().values_size(), 3);
    EXPECT_TRUE(parsed.fields().at("c").list_value().values(0).bool_value());
    // The struct holds no fields, yet it must arrive as the chosen member and not as an empty
    // Value.
    EXPECT_TRUE(parsed.fields().at("c").list_value().values(2).has_struct_value());
}

// The fixture loads the schemas through pb alone, so protobufc can know these types only by way of
// a shared pool. `has` answers false for an unknown name and does not raise.
TEST_F(PbModuleTest, TheTwoModuleNamesShareOnePool) {
    Run(R"(
        assert(protobufc.has("google.protobuf.Struct") and not protobufc.has("game.Nothing"))
        local bytes = protobufc.encode("google.protobuf.Value", {string_value = "shared"})
        assert(pb.decode("google.protobuf.Value", bytes).string_value == "shared")
    )");
}

TEST_F(PbModuleTest, BadInputIsALuaErrorWithTheReason) {
    // The set names an import that is neither in it nor loaded before.
    google::protobuf::FileDescriptorSet orphan;
    auto* file = orphan.add_file();
    file->set_name("orphan.proto");
    file->add_dependency("missing.proto");
    SetString("ORPHAN", orphan.SerializeAsString());
    // This one parses as a descriptor set, but its field refers to a type that does not exist, so
    // the failure comes when the file is built.
    google::protobuf::FileDescriptorSet broken;
    file = broken.add_file();
    file->set_name("broken.proto");
    auto* msg = file->add_message_type();
    msg->set_name("B");
    auto* field = msg->add_field();
    field->set_name("x");
    field->set_number(1);
    field->set_type_name("NoSuchType");
    SetString("BROKEN", broken.SerializeAsString());
    struct Case {
        const char* chunk;
        const char* error;
    };
    // The backslashes are doubled so that Lua, not C++, reads the escapes. An int32 ends at 2^31 -
    // 1, so 2^31 is one too many; 1.5 would lose its fraction and -1 has no unsigned form. Numbers
    // are not turned into strings, neither as a field value nor as a map key. The bytes 10 and 5
    // announce a name of five bytes with just two following, and a lone 255 is a varint that never
    // ends.
    const Case cases[] = {
        {"pb.load('\\255\\255\\255')", "not a serialized FileDescriptorSet"},
        {"pb.load(ORPHAN)", "orphan.proto imports missing.proto"},
        {"pb.load(BROKEN)", "broken.proto does not build"},
        {"pb.encode('game.Nothing', {})", "no message type named game.Nothing"},
        {"pb.decode('game.Nothing', '')", "no message type named game.Nothing"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {number = 'one'})",
         "expects a number, got string"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {number = 1.5})", "cannot hold 1.5"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {number = 2^31})", "cannot hold"},
        {"pb.encode('google.protobuf.UninterpretedOption', {positive_int_value = -1})", "cannot hold -1"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {type = 'TYPE_NOPE'})", "has no value TYPE_NOPE"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {type = 99})", "has no value 99"},
        {"pb.encode('google.protobuf.FieldDescriptorProto', {name = 5})", "expects a string, got number"},
        {"pb.encode('google.protobuf.FieldOptions', {packed = 1})", "expects a boolean"},
        {"pb.encode('google.protobuf.DescriptorProto', {field = 'x'})", "expects a table"},
        {"pb.encode('google.protobuf.DescriptorProto', {field = {1}})", "expects a table, got number"},
        {"pb.encode('google.protobuf.Struct', {fields = {a = 1}})", "expects a table"},
        {"pb.encode('google.protobuf.Struct', {fields = {[1] = {}}})", "expects a string, got number"},
        {"pb.encode('google.protobuf.Value', {string_value = 'caf\\233'})", "not UTF-8"},
        {"pb.encode('google.protobuf.Value', {string_value = 'a', bool_value = true})",
         "oneof google.protobuf.Value.kind has more than one member set"},
        {"pb.decode('google.protobuf.FileDescriptorProto', '\\10\\5ab')", "do not read as"},
        {"pb.decode('google.protobuf.FileDescriptorProto', '\\255')", "do not read as"},
    };
    for (const Case& c : cases) {
        // Try gives an empty string when the chunk raises nothing, so the first check tells a
        // missing error from one with the wrong text.
        const std::string error = Try(c.chunk);
        EXPECT_NE(error, "") << c.chunk;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " -> " << error;
    }
}

TEST_F(PbModuleTest, HostileInputEndsInAnErrorNeverACrash) {
    // The table contains itself, so following it would never finish without a depth limit in the
    // encoder.
    EXPECT_NE(
        Try("local d = {name = 'a'} d.nested_type = {d} pb.encode('google.protobuf.DescriptorProto', d)")
            .find("nested more than"),
        std::string::npos);
    // Nesting past what the parser reads: 200 levels of nested_type.
    std::string bytes;
    // Each round wraps the bytes so far in one more message: 0x1A is the tag of field 3,
    // nested_type, with a length after it, since 3 * 8 + 2 = 26.
    for (int i = 0; i < 200; ++i) {
        std::string length;
        // Writes the length as a varint, seven bits at a time from the low end, with the top bit
        // set while more follow: 300 becomes AC 02. The exit test comes after the append so that
        // the length 0 of the first round still gives one byte.
        for (size_t n = bytes.size();; n >>= 7) {
            length += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80) break;
        }
        bytes = "\x1a" + length + bytes;
    }
    SetString("deep", bytes);
    EXPECT_NE(Try("pb.decode('google.protobuf.DescriptorProto', deep)").find("do not read as"),
              std::string::npos);
    // The fixed seed gives the same byte strings in every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 63, so empty input occurs as well.
        std::string junk(random() % 64, '\0');
        for (char& c : junk)
            c = static_cast<char>(random());
        SetString("junk", junk);
        // The results are not checked, because random bytes can happen to form a valid message;
        // what counts is that the calls return.
        Try("pb.decode('google.protobuf.FileDescriptorProto', junk)");
        Try("pb.decode('google.protobuf.Struct', junk)");
        Try("pb.load(junk)");
    }
    // A normal round trip at the end shows that the module and its pool still work after all the
    // failures.
    Run("assert(pb.decode('google.protobuf.Value', pb.encode('google.protobuf.Value', {bool_value = "
        "true})).bool_value)");
}

}  // namespace
