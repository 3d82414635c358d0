#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "sproto/SpStream.h"

// Cuts the received byte stream into frames: a 2-byte big-endian body length, then the body. The
// bytes go into one fixed buffer (a receive writes straight into its free tail); every complete
// frame leaves as an exact-size stream positioned at 0, and the unread rest moves to the front.
//
// Not locked: one thread feeds it at a time.
class FrameReader {
public:
    static constexpr std::size_t kBufferSize = 8192;
    // A frame must fit the buffer together with its prefix.
    static constexpr std::size_t kMaxBodyLength = kBufferSize - 2;

    using Sink = std::function<void(std::shared_ptr<SpStream>)>;

    explicit FrameReader(Sink sink);

    // Forgets every byte held (a new connection starts clean).
    void Reset();

    // Where the next received bytes go, and how many fit.
    std::uint8_t* tail() { return m_buffer->data() + m_offset; }
    std::size_t room() const { return kBufferSize - m_offset; }
    // Bytes held that do not make a whole frame yet.
    std::size_t buffered() const { return m_offset; }

    // Takes the n bytes just written at tail() (n <= room()) and hands every frame they complete to the
    // sink, in order. Throws NetError when a frame announces a body too large for the buffer: it could
    // never complete, so the stream cannot go on (the frames before it have been handed over).
    void Commit(std::size_t n);
    // Copies as much of data as fits into the free tail and commits it; answers the count taken.
    std::size_t Feed(const std::uint8_t* data, std::size_t size);

private:
    Sink m_sink;
    std::unique_ptr<std::array<std::uint8_t, kBufferSize>> m_buffer;
    std::size_t m_offset = 0;  // valid bytes at the front of the buffer
};
