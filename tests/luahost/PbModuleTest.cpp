#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/struct.pb.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/lua/LuaApi.h"
#include "luahost/PbModule.h"

namespace {

// The descriptor set of a file the library itself was generated from, with its imports first.
std::string SetOf(const google::protobuf::FileDescriptor* file) {
    google::protobuf::FileDescriptorSet set;
    for (int i = 0; i < file->dependency_count(); ++i)
        file->dependency(i)->CopyTo(set.add_file());
    file->CopyTo(set.add_file());
    return set.SerializeAsString();
}

// A Lua state with `pb` and `protobuf.c` as globals, descriptor.proto and struct.proto loaded, and a
// deep comparison `same(a, b)`.
class PbModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        Open("pb", luaopen_pb);
        Open("protobufc", luaopen_protobuf_c);
        SetString("DESCRIPTOR", SetOf(google::protobuf::FileDescriptorProto::descriptor()->file()));
        SetString("STRUCT", SetOf(google::protobuf::Struct::descriptor()->file()));
        Run(R"(
            assert(pb.load(DESCRIPTOR) == true and pb.load(STRUCT) == true)
            function same(a, b)
                if type(a) ~= type(b) then return false end
                if type(a) ~= "table" then return a == b end
                for k, v in pairs(a) do if not same(v, b[k]) then return false end end
                for k in pairs(b) do if a[k] == nil then return false end end
                return true
            end
        )");
    }
    void TearDown() override { lua_close(L); }

    void Open(const char* global, lua_CFunction opener) {
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 1);
        lua_setglobal(L, global);
    }
    void SetString(const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
    std::string GetString(const char* name) {
        lua_getglobal(L, name);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out = s ? std::string(s, n) : std::string("<not a string>");
        lua_pop(L, 1);
        return out;
    }
    std::string Try(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) == 0) return "";
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error.empty() ? "<empty error>" : error;
    }
    void Run(const std::string& chunk) { ASSERT_EQ(Try(chunk), "") << chunk; }

    lua_State* L = nullptr;
};

TEST_F(PbModuleTest, EncodesTheBytesOfTheGeneratedClasses) {
    // descriptor.proto (proto2): nested and repeated messages, enums by name and number, strings,
    // booleans, 32- and 64-bit integers, doubles.
    google::protobuf::FileDescriptorProto file;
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
    field->set_default_value("");
    msg->mutable_options()->set_deprecated(false);
    auto* option = msg->mutable_options()->add_uninterpreted_option();
    option->set_positive_int_value(uint64_t{1} << 52);
    option->set_negative_int_value(-5000000000);
    option->set_double_value(0.125);
    option->add_name()->set_name_part("n");
    option->mutable_name(0)->set_is_extension(true);
    file.mutable_options()->set_optimize_for(google::protobuf::FileOptions::LITE_RUNTIME);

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
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.fields().at("a").number_value(), 1.5);
    EXPECT_EQ(parsed.fields().at("b").string_value(), "x");
    ASSERT_EQ(parsed.fields().at("c").list_value().values_size(), 3);
    EXPECT_TRUE(parsed.fields().at("c").list_value().values(0).bool_value());
    EXPECT_TRUE(parsed.fields().at("c").list_value().values(2).has_struct_value());
}

TEST_F(PbModuleTest, TheTwoModuleNamesShareOnePool) {
    Run(R"(
        assert(protobufc.has("google.protobuf.Struct") and not protobufc.has("game.Nothing"))
        local bytes = protobufc.encode("google.protobuf.Value", {string_value = "shared"})
        assert(pb.decode("google.protobuf.Value", bytes).string_value == "shared")
    )");
}

TEST_F(PbModuleTest, BadInputIsALuaErrorWithTheReason) {
    google::protobuf::FileDescriptorSet orphan;
    auto* file = orphan.add_file();
    file->set_name("orphan.proto");
    file->add_dependency("missing.proto");
    SetString("ORPHAN", orphan.SerializeAsString());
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
        {"pb.decode('google.protobuf.FileDescriptorProto', '\\10\\5ab')", "do not read as"},
        {"pb.decode('google.protobuf.FileDescriptorProto', '\\255')", "do not read as"},
    };
    for (const Case& c : cases) {
        const std::string error = Try(c.chunk);
        EXPECT_NE(error, "") << c.chunk;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " -> " << error;
    }
}

TEST_F(PbModuleTest, HostileInputEndsInAnErrorNeverACrash) {
    EXPECT_NE(
        Try("local d = {name = 'a'} d.nested_type = {d} pb.encode('google.protobuf.DescriptorProto', d)")
            .find("nested more than"),
        std::string::npos);
    // Nesting past what the parser reads: 200 levels of nested_type.
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
        std::string length;
        for (size_t n = bytes.size();; n >>= 7) {
            length += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80) break;
        }
        bytes = "\x1a" + length + bytes;
    }
    SetString("deep", bytes);
    EXPECT_NE(Try("pb.decode('google.protobuf.DescriptorProto', deep)").find("do not read as"),
              std::string::npos);
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        std::string junk(random() % 64, '\0');
        for (char& c : junk)
            c = static_cast<char>(random());
        SetString("junk", junk);
        Try("pb.decode('google.protobuf.FileDescriptorProto', junk)");
        Try("pb.decode('google.protobuf.Struct', junk)");
        Try("pb.load(junk)");
    }
    Run("assert(pb.decode('google.protobuf.Value', pb.encode('google.protobuf.Value', {bool_value = "
        "true})).bool_value)");
}

}  // namespace
