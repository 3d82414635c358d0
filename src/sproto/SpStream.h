#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sproto/SpErrors.h"

static_assert(std::endian::native == std::endian::little, "the message format is little-endian");

// A growable little-endian byte buffer with a window start (offset), a read/write position and a
// content end (tail). All positions are absolute indices into the buffer.
class SpStream {
public:
    static constexpr int DEFAULT_SIZE = 2050;

    SpStream() : SpStream(DEFAULT_SIZE) {}
    explicit SpStream(int len);
    // Over the whole buffer, with no content yet.
    explicit SpStream(std::vector<uint8_t> buffer);
    // A window of count bytes from offset, positioned at offset, holding tail bytes of content.
    SpStream(std::vector<uint8_t> buffer, int offset, int count, int tail);

    int Length() const { return mTail - mOffset; }
    int Available() const { return mLength - mPosition; }
    int Capacity() const { return mLength; }
    int Offset() const { return mOffset; }
    int Position() const { return mPosition; }
    void Position(int position) { mPosition = position; }
    int Tail() const { return mTail; }
    const std::vector<uint8_t>& Buffer() const { return mBuffer; }
    uint8_t* Data() { return mBuffer.data(); }
    const uint8_t* Data() const { return mBuffer.data(); }

    // Makes room for n more bytes at the position (grows the buffer by a quarter at a time).
    void CanWrite(int n) {
        if (mPosition >= 0 && static_cast<int64_t>(mPosition) + n <= mLength) return;
        Grow(n);
    }

    void Write(uint8_t value) {
        CanWrite(1);
        mBuffer[mPosition] = value;
        Advance(1);
    }
    void Write(int16_t value) { WriteRaw(&value, 2); }
    void Write(int32_t value) { WriteRaw(&value, 4); }
    void Write(int64_t value) { WriteRaw(&value, 8); }
    void Write(const std::vector<uint8_t>& bytes) { WriteRaw(bytes.data(), static_cast<int>(bytes.size())); }
    void Write(const std::vector<uint8_t>& bytes, int offset, int length);
    void Write(const uint8_t* bytes, int length) { WriteRaw(bytes, length); }

    uint8_t ReadByte() { return *Take(1); }
    bool ReadBoolean() { return *Take(1) != 0; }
    int16_t ReadInt16() { return Load<int16_t>(); }
    uint16_t ReadUInt16() { return Load<uint16_t>(); }
    int32_t ReadInt32() { return Load<int32_t>(); }
    int64_t ReadInt64() { return Load<int64_t>(); }
    std::vector<uint8_t> ReadBytes(int len);
    // Copies up to length bytes (never past the content end); answers the count copied.
    int Read(std::vector<uint8_t>& bytes, int offset, int length);
    int Read(std::vector<uint8_t>& bytes) { return Read(bytes, 0, static_cast<int>(bytes.size())); }

    // Empty again: position and tail back to the offset. The buffer is not cleared.
    void Reset() { mPosition = mTail = mOffset; }
    void PositionAdd(int n) {
        mPosition += n;
        UpdateTail();
    }
    void CutTailToPosition() {
        if (mTail > mPosition) mTail = mPosition;
    }
    bool IsOverflow() const { return mPosition > mLength; }

private:
    void Grow(int n);
    [[noreturn]] void ReadError(int position, int64_t size) const;
    [[noreturn]] static void NegativeLength(int length);

    void UpdateTail() {
        if (mPosition > mTail) mTail = mPosition < mLength ? mPosition : mLength;
    }
    void Advance(int n) {
        mPosition += n;
        UpdateTail();
    }
    void WriteRaw(const void* data, int n) {
        if (n < 0) NegativeLength(n);
        CanWrite(n);
        if (n > 0) std::memcpy(mBuffer.data() + mPosition, data, static_cast<size_t>(n));
        Advance(n);
    }
    // The next n bytes; the position moves first, as a failing read leaves it moved.
    const uint8_t* Take(int64_t n) {
        int64_t start = mPosition;
        int64_t end = start + n;
        mPosition = end > INT32_MAX ? INT32_MAX : static_cast<int>(end);
        if (start < 0 || end > static_cast<int64_t>(mBuffer.size())) ReadError(static_cast<int>(start), n);
        return mBuffer.data() + start;
    }
    template <class T>
    T Load() {
        T value;
        std::memcpy(&value, Take(sizeof(T)), sizeof(T));
        return value;
    }

    std::vector<uint8_t> mBuffer;
    int mOffset = 0;
    int mLength = 0;
    int mPosition = 0;
    int mTail = 0;
};
