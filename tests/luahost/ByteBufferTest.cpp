/*
 * Pins down the byte layout that ByteBuffer writes, then checks that the same bytes read back,
 * first from C++ and then through the Lua binding. A buffer made without bytes takes writes and
 * refuses reads; one made from bytes does the reverse, so data goes from a writer through ToBytes
 * into a second buffer. The layout carries no type marks, so reads must come in the order of the
 * writes.
 */
#include "luahost/ByteBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "luahost/lua/Register.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Hollin::ByteBuffer;
using Hollin::ByteBufferError;

TEST(ByteBuffer, TheFixedLayouts) {
    struct Case {
        const char* what;
        std::function<void(ByteBuffer&)> write;
        Bytes bytes;
    };
    // Integers go out low byte first, so -2 as a short is 0xFFFE and gives FE FF, while float and
    // double go out high byte first. Text has a two-byte length in front and byte blocks a
    // four-byte one; the length of "é" is 2 because it counts UTF-8 bytes, not characters.
    const Case cases[] = {
        {"short -2", [](ByteBuffer& b) { b.WriteShort(-2); }, {0xFE, 0xFF}},
        {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {1, 0, 0, 0}},
        {"long -1", [](ByteBuffer& b) { b.WriteLong(-1); }, Bytes(8, 0xFF)},
        {"float 1 big-endian", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"double 1 big-endian", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"empty text", [](ByteBuffer& b) { b.WriteString(""); }, {0, 0}},
        {"é as UTF-8", [](ByteBuffer& b) { b.WriteString("\xC3\xA9"); }, {2, 0, 0xC3, 0xA9}},
        {"empty bytes", [](ByteBuffer& b) { b.WriteBytes({}); }, {0, 0, 0, 0}},
        {"a byte string", [](ByteBuffer& b) { b.WriteBuffer("ab"); }, {2, 0, 0, 0, 'a', 'b'}},
        {"a byte keeps its low 8 bits", [](ByteBuffer& b) { b.WriteByte(0x1FF); }, {0xFF}},
    };
    for (const Case& c : cases) {
        ByteBuffer b;
        c.write(b);
        EXPECT_EQ(b.ToBytes(), c.bytes) << c.what;
    }
}

TEST(ByteBuffer, ReadsBackWhatWasWrittenAndRefusesTheOtherDirection) {
    ByteBuffer w;
    // 200 is above 127, so it also shows that a byte reads back unsigned.
    w.WriteByte(200);
    w.WriteShort(-2);
    w.WriteInt(-70000);
    w.WriteLong(int64_t{1} << 50);
    w.WriteFloat(0.5f);
    w.WriteDouble(-3.25);
    w.WriteString("héllo");
    w.WriteBytes({9, 8, 7});
    EXPECT_THROW(w.ReadByte(), ByteBufferError);

    ByteBuffer r(w.ToBytes());
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_EQ(r.ReadShort(), -2);
    EXPECT_EQ(r.ReadInt(), -70000);
    EXPECT_EQ(r.ReadLong(), int64_t{1} << 50);
    EXPECT_EQ(r.ReadFloat(), 0.5f);
    EXPECT_EQ(r.ReadDouble(), -3.25);
    EXPECT_EQ(r.ReadString(), "héllo");
    EXPECT_EQ(r.ReadBytes(), (Bytes{9, 8, 7}));
    // The data is used up here, and a read past the end throws instead of giving zeros.
    EXPECT_THROW(r.ReadInt(), ByteBufferError);
    EXPECT_THROW(r.WriteInt(1), ByteBufferError);

    // A byte block longer than the data gives what is left; a text longer than the data fails.
    ByteBuffer shortBlock(Bytes{10, 0, 0, 0, 1, 2});
    EXPECT_EQ(shortBlock.ReadBytes(), (Bytes{1, 2}));
    // The text length takes two bytes, 10 and 0, so ten bytes are announced and one follows.
    ByteBuffer shortText(Bytes{10, 0, 'a'});
    EXPECT_THROW(shortText.ReadString(), ByteBufferError);

    r.Close();
    EXPECT_THROW(r.ReadByte(), ByteBufferError);
    EXPECT_THROW(r.ToBytes(), ByteBufferError);
}

TEST(ByteBuffer, FromLua) {
    Engine::Lua::LuaState s;
    auto binder = s.binder();
    Register_ByteBuffer(binder);
    // The raw string leaves \0 and \1 for Lua to turn into bytes, so the buffer gets a zero byte
    // inside its data.
    auto r = s.DoString(R"(
        local w = Hollin.ByteBuffer.New()
        w:WriteShort(-2) w:WriteString("hi") w:WriteBuffer("\0\1") w:WriteDouble(1.5)
        local bytes = w:ToBytes()
        local rd = Hollin.ByteBuffer.New(bytes)
        return #bytes, rd:ReadShort(), rd:ReadString(), rd:ReadBuffer(), rd:ReadDouble(),
               Hollin.ByteBuffer.New(nil):ToBytes()
    )");
    ASSERT_EQ(r.size(), 6u);
    // 2 for the short, 2 + 2 for "hi", 4 + 2 for the byte string and 8 for the double make 20.
    EXPECT_EQ(std::get<double>(r[0]), 2 + 4 + 6 + 8);
    EXPECT_EQ(std::get<double>(r[1]), -2);
    EXPECT_EQ(std::get<std::string>(r[2]), "hi");
    // The explicit length keeps the zero byte; without it the expected string would end at once
    // and be empty.
    EXPECT_EQ(std::get<std::string>(r[3]), std::string("\0\1", 2));
    EXPECT_EQ(std::get<double>(r[4]), 1.5);
    EXPECT_EQ(std::get<std::string>(r[5]), "");
    // One byte is too short for an int, a buffer made without bytes refuses reads, and a closed
    // one refuses writes.
    for (const char* code : {"Hollin.ByteBuffer.New('x'):ReadInt()", "Hollin.ByteBuffer.New():ReadInt()",
                             "local b = Hollin.ByteBuffer.New() b:Close() b:WriteInt(1)"}) {
        EXPECT_THROW(s.DoString(code), Engine::Lua::LuaException) << code;
    }
    try {
        s.DoString("Hollin.ByteBuffer.New():WriteInt('x')");
        ADD_FAILURE();
    } catch (const Engine::Lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("invalid arguments to method: Hollin.ByteBuffer.WriteInt"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
