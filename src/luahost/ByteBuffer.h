#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

namespace Hollin {

// A binary writer or reader for the scripts, with a fixed layout: integers little-endian, floats and
// doubles big-endian, texts with an unsigned 16-bit byte count, byte blocks with a 32-bit count. A
// buffer is made either for writing (empty, growing) or for reading (over given bytes), never both;
// the other kind of call, and every call after Close, throws ByteBufferError.
class ByteBufferError : public Engine::Error {
public:
    explicit ByteBufferError(const std::string& message) : Engine::Error("luahost", message) {}
};

class ByteBuffer {
public:
    // For writing.
    ByteBuffer();
    // For reading the bytes.
    explicit ByteBuffer(std::vector<std::uint8_t> data);

    void WriteByte(int v);
    void WriteShort(int v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // The count is the low 16 bits of the UTF-8 length; all the bytes are written.
    void WriteString(std::string_view v);
    void WriteBytes(const std::vector<std::uint8_t>& v);
    void WriteBuffer(std::string_view bytes);

    std::uint8_t ReadByte();
    std::int16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    // Fewer bytes than the count when the data ends first.
    std::vector<std::uint8_t> ReadBytes();
    std::string ReadBuffer();

    std::vector<std::uint8_t> ToBytes();
    void Flush();
    void Close();

    bool isReading() const { return m_reading; }

private:
    void Put(const void* bytes, std::size_t n);
    void Take(void* bytes, std::size_t n);
    std::vector<std::uint8_t>& Stream();

    std::optional<std::vector<std::uint8_t>> m_stream;
    std::size_t m_position = 0;
    bool m_reading = false;
};

}  // namespace Hollin
