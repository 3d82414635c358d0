/*
 * Publishes ByteBuffer to scripts as Hollin.ByteBuffer, with two ways to construct one and its
 * write, read and closing methods bound straight to the C++ members. The strings given here are
 * the names scripts call, so changing one breaks its callers even when the C++ side still
 * compiles.
 */
#include "luahost/ByteBuffer.h"
#include "luahost/lua/Register.h"

// Byte strings cross as Lua strings; a failed read or write is a Lua error of the call.
void Register_ByteBuffer(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    using Hollin::ByteBuffer;
    b.Class<ByteBuffer>("Hollin", "ByteBuffer")
        .Factory([] { return Owned<ByteBuffer>{new ByteBuffer()}; },
                 [](std::optional<std::vector<std::uint8_t>> data) {
                     // A missing value builds the same default buffer as the factory without
                     // arguments. A present one, even with zero bytes, is moved into the
                     // constructor that takes the data.
                     return Owned<ByteBuffer>{data ? new ByteBuffer(std::move(*data)) : new ByteBuffer()};
                 })
        .Method("WriteByte", &ByteBuffer::WriteByte)
        .Method("WriteShort", &ByteBuffer::WriteShort)
        .Method("WriteInt", &ByteBuffer::WriteInt)
        .Method("WriteLong", &ByteBuffer::WriteLong)
        .Method("WriteFloat", &ByteBuffer::WriteFloat)
        .Method("WriteDouble", &ByteBuffer::WriteDouble)
        .Method("WriteString", &ByteBuffer::WriteString)
        .Method("WriteBytes", &ByteBuffer::WriteBytes)
        .Method("WriteBuffer", &ByteBuffer::WriteBuffer)
        .Method("ReadByte", &ByteBuffer::ReadByte)
        .Method("ReadShort", &ByteBuffer::ReadShort)
        .Method("ReadInt", &ByteBuffer::ReadInt)
        .Method("ReadLong", &ByteBuffer::ReadLong)
        .Method("ReadFloat", &ByteBuffer::ReadFloat)
        .Method("ReadDouble", &ByteBuffer::ReadDouble)
        .Method("ReadString", &ByteBuffer::ReadString)
        .Method("ReadBytes", &ByteBuffer::ReadBytes)
        .Method("ReadBuffer", &ByteBuffer::ReadBuffer)
        .Method("ToBytes", &ByteBuffer::ToBytes)
        .Method("Flush", &ByteBuffer::Flush)
        .Method("Close", &ByteBuffer::Close);
}
