/*
 * Holds the construction, growth and bulk copying of a byte stream that works on a window of its
 * buffer. Offset, position, tail and length are all indexes from the start of the buffer, not from
 * the start of the window. Writes grow the buffer, while reads stop at the tail, where the written
 * data ends. Arguments that do not fit raise SpStreamError before any bytes are copied.
 */
#include "sproto/SpStream.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

SpStream::SpStream(int len) {
    if (len < 0) throw SpStreamError(fmt::format("SpStream:Error: negative capacity: {0}", len));
    mBuffer.assign(static_cast<size_t>(len), 0);
    mLength = len;
}

SpStream::SpStream(std::vector<uint8_t> buffer) : mBuffer(std::move(buffer)) {
    mLength = static_cast<int>(mBuffer.size());
}

// The count and tail are relative to the offset: offset 4, count 10 and tail 6 give a length of 14
// and a tail of 10, and need at least 14 bytes. A negative tail counts as 0.
SpStream::SpStream(std::vector<uint8_t> buffer, int offset, int count, int tail)
    : mBuffer(std::move(buffer)) {
    const int64_t size = static_cast<int64_t>(mBuffer.size());
    if (tail < 0) tail = 0;
    if (offset < 0 || count < 0 || offset + static_cast<int64_t>(count) > size || tail > count) {
        throw SpStreamError(fmt::format(
            "SpStream:Error: window outside the buffer: offset={0} count={1} tail={2} buf.len={3}", offset,
            count, tail, size));
    }
    mOffset = offset;
    mLength = offset + count;
    mPosition = offset;
    mTail = offset + tail;
}

void SpStream::Grow(int n) {
    const int64_t oldSize = static_cast<int64_t>(mBuffer.size());
    // Growing by a quarter keeps repeated small writes cheap, and the second term guarantees room
    // for n. Length 100 and position 98 give 125 for n = 10 but 148 for n = 50. Below length 4 the
    // quarter rounds away, so the second term alone provides growth.
    const int64_t wanted =
        std::max<int64_t>(static_cast<int64_t>(mLength) * 5 / 4, static_cast<int64_t>(mPosition) + n);
    // The sizes are 64-bit so that a result too large for the int members is caught here, before
    // the casts.
    if (n < 0 || mPosition < 0 || mPosition > oldSize || wanted > INT32_MAX) {
        throw SpStreamError(fmt::format("SpStream:Error: mPosition Error: pos={0} buf.len={1} nbuf.len={2}",
                                        mPosition, oldSize, wanted));
    }
    std::vector<uint8_t> grown;
    // The members change only after the allocation has succeeded, so a failure leaves the stream
    // as it was.
    try {
        grown.resize(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        throw SpStreamError("SpStream:Error: allow new buffer FAIL");
    }
    // Only the bytes before the position are carried over: growth happens when writing at the end.
    std::copy_n(mBuffer.begin(), mPosition, grown.begin());
    mBuffer.swap(grown);
    mLength = static_cast<int>(wanted);
    if (mTail > mLength) mTail = mLength;
}

void SpStream::ReadError(int position, int64_t size) const {
    throw SpStreamError(fmt::format("SpStream:Error: read past the end: pos={0} size={1} buf.len={2}",
                                    position, size, mBuffer.size()));
}

void SpStream::NegativeLength(int length) {
    throw SpStreamError(fmt::format("SpStream:Error: Write negative length: {0}", length));
}

// The range must lie inside the source: from 10 bytes, offset 8 with length 2 passes and length 3
// raises. The sum is 64-bit, so it cannot overflow.
void SpStream::Write(const std::vector<uint8_t>& bytes, int offset, int length) {
    if (offset < 0 || length < 0 ||
        static_cast<int64_t>(offset) + length > static_cast<int64_t>(bytes.size())) {
        throw SpStreamError(
            fmt::format("SpStream:Error: write outside the source: offset={0} length={1} len={2}", offset,
                        length, bytes.size()));
    }
    WriteRaw(bytes.data() + offset, length);
}

std::vector<uint8_t> SpStream::ReadBytes(int len) {
    if (len < 0) throw SpStreamError(fmt::format("SpStream:Error: ReadBytes negative length: {0}", len));
    const uint8_t* p = Take(len);
    // Returns a copy, which stays valid when Grow later replaces the buffer.
    return std::vector<uint8_t>(p, p + len);
}

// A short read is no error: position 6, tail 10 and length 8 copy 4 bytes and return 4. At the
// tail it returns 0.
int SpStream::Read(std::vector<uint8_t>& bytes, int offset, int length) {
    if (offset < 0 || length < 0 ||
        static_cast<int64_t>(offset) + length > static_cast<int64_t>(bytes.size())) {
        throw SpStreamError(
            fmt::format("SpStream:Error: read outside the target: offset={0} length={1} len={2}", offset,
                        length, bytes.size()));
    }
    if (mPosition < 0 || mPosition >= mTail) return 0;
    const int count = std::min(length, mTail - mPosition);
    std::memcpy(bytes.data() + offset, mBuffer.data() + mPosition, static_cast<size_t>(count));
    mPosition += count;
    return count;
}
