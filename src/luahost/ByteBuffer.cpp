/*
 * Packs values into a byte vector and reads them back. Each write ends in Put and each read in
 * Take, and both get the bytes through Stream, which is where a closed buffer is caught. No type
 * marks are stored, so a reader has to call the Read methods in the order of the writes. The
 * output of ToBytes can be given to the reading constructor to start the way back.
 */
#include "luahost/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Hollin {

namespace {

static_assert(std::endian::native == std::endian::little, "the layout is written for little-endian machines");

// Its own inverse, so the same call serves writing and reading. 1.0f lies in memory as 00 00 80 3F
// and is written as 3F 80 00 00.
template <class T>
T Reversed(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
}

}  // namespace

ByteBuffer::ByteBuffer() : m_stream(std::vector<std::uint8_t>()) {}

// The position starts at 0 and the data never grows afterwards, because Put refuses a reading
// buffer.
ByteBuffer::ByteBuffer(std::vector<std::uint8_t> data) : m_stream(std::move(data)), m_reading(true) {}

std::vector<std::uint8_t>& ByteBuffer::Stream() {
    if (!m_stream) throw ByteBufferError("ByteBuffer: the buffer is closed");
    return *m_stream;
}

void ByteBuffer::Put(const void* bytes, std::size_t n) {
    auto& s = Stream();
    if (m_reading) throw ByteBufferError("ByteBuffer: this buffer was made for reading; it has no writer");
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    s.insert(s.end(), p, p + n);
}

void ByteBuffer::Take(void* bytes, std::size_t n) {
    auto& s = Stream();
    if (!m_reading) throw ByteBufferError("ByteBuffer: this buffer was made for writing; it has no reader");
    // Compares with what is left instead of adding n to the position, a sum that could wrap
    // around. The position never passes the size, so the subtraction cannot wrap either. A refused
    // read leaves the position where it was.
    if (s.size() - m_position < n) {
        throw ByteBufferError("ByteBuffer: read past the end of the data (" + std::to_string(n) +
                              " bytes wanted, " + std::to_string(s.size() - m_position) + " left)");
    }
    std::memcpy(bytes, s.data() + m_position, n);
    m_position += n;
}

// Keeps the low 8 bits: 256 is written as 0 and -1 as 255.
void ByteBuffer::WriteByte(int v) {
    const auto b = static_cast<std::uint8_t>(v);
    Put(&b, 1);
}

// Keeps the low 16 bits. ReadShort is signed, so 40000 comes back as -25536.
void ByteBuffer::WriteShort(int v) {
    const auto s = static_cast<std::uint16_t>(v);
    Put(&s, 2);
}

void ByteBuffer::WriteInt(std::int32_t v) {
    Put(&v, 4);
}

void ByteBuffer::WriteLong(std::int64_t v) {
    Put(&v, 8);
}

void ByteBuffer::WriteFloat(float v) {
    const float r = Reversed(v);
    Put(&r, 4);
}

void ByteBuffer::WriteDouble(double v) {
    const double r = Reversed(v);
    Put(&r, 8);
}

void ByteBuffer::WriteString(std::string_view v) {
    const auto count = static_cast<std::uint16_t>(v.size());
    Put(&count, 2);
    Put(v.data(), v.size());
}

void ByteBuffer::WriteBytes(const std::vector<std::uint8_t>& v) {
    const auto count = static_cast<std::int32_t>(v.size());
    Put(&count, 4);
    Put(v.data(), v.size());
}

// Same layout as WriteBytes, so either ReadBytes or ReadBuffer can read it.
void ByteBuffer::WriteBuffer(std::string_view bytes) {
    WriteBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::uint8_t ByteBuffer::ReadByte() {
    std::uint8_t v;
    Take(&v, 1);
    return v;
}

std::int16_t ByteBuffer::ReadShort() {
    std::int16_t v;
    Take(&v, 2);
    return v;
}

std::int32_t ByteBuffer::ReadInt() {
    std::int32_t v;
    Take(&v, 4);
    return v;
}

std::int64_t ByteBuffer::ReadLong() {
    std::int64_t v;
    Take(&v, 8);
    return v;
}

float ByteBuffer::ReadFloat() {
    float v;
    Take(&v, 4);
    return Reversed(v);
}

double ByteBuffer::ReadDouble() {
    double v;
    Take(&v, 8);
    return Reversed(v);
}

std::string ByteBuffer::ReadString() {
    std::uint16_t count;
    Take(&count, 2);
    std::string text(count, '\0');
    // Unlike ReadBytes, a text cut short throws here, and its two count bytes have been consumed
    // by then.
    Take(text.data(), count);
    return text;
}

std::vector<std::uint8_t> ByteBuffer::ReadBytes() {
    std::int32_t count;
    Take(&count, 4);
    const std::size_t left = Stream().size() - m_position;
    // Limited before the vector is made, so a huge count in the data cannot cause a huge
    // allocation. A count of 1000 with 10 bytes left gives those 10, and a negative count gives
    // none.
    const std::size_t n = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), left);
    std::vector<std::uint8_t> out(n);
    Take(out.data(), n);
    return out;
}

std::string ByteBuffer::ReadBuffer() {
    const auto bytes = ReadBytes();
    return std::string(bytes.begin(), bytes.end());
}

// Returns a copy of the whole data in either mode; for a reader this includes the bytes already
// read.
std::vector<std::uint8_t> ByteBuffer::ToBytes() {
    return Stream();
}

// There is nothing to write out; the call only throws when the buffer is closed.
void ByteBuffer::Flush() {
    (void)Stream();
}

void ByteBuffer::Close() {
    // Emptying the optional is what makes Stream refuse later calls. Closing twice does no harm.
    m_stream.reset();
    m_position = 0;
}

}  // namespace Hollin
