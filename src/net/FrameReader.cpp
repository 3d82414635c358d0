/*
 * Turns received bytes into whole frames for the sink. Bytes enter at tail() and are counted in by
 * Commit, either directly or through Feed; Commit then walks the buffer, delivers the complete
 * frames and moves the remainder to the front for the next call.
 */
#include "net/FrameReader.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "net/NetError.h"
#include "runtime/GameLogger.h"

FrameReader::FrameReader(Sink sink)
    : m_sink(std::move(sink)), m_buffer(std::make_unique<std::array<std::uint8_t, kBufferSize>>()) {
    m_buffer->fill(0);
}

void FrameReader::Reset() {
    m_offset = 0;
    m_buffer->fill(0);
}

void FrameReader::Commit(std::size_t n) {
    if (n > room()) {
        throw std::length_error(fmt::format("{0} bytes committed, only {1} fit", n, room()));
    }
    std::uint8_t* buffer = m_buffer->data();
    m_offset += n;
    std::size_t read = 0;
    // What was handed over leaves the buffer, even when the pass ends in an error.
    auto compact = [&] {
        if (read == 0) return;
        std::memmove(buffer, buffer + read, m_offset - read);
        m_offset -= read;
    };
    try {
        while (m_offset - read >= 2) {
            // High byte first: 0x01 0x02 gives 1 * 256 + 2 = 258, so the frame takes 260 bytes
            // with its prefix. A length of 0 is valid and yields an empty stream.
            const std::size_t length = buffer[read] * 256u + buffer[read + 1];
            if (length > kMaxBodyLength) {
                GameLogger::LogError(fmt::format("out of size!!!!!recv data size:{0}", length));
                // It could never complete in this buffer; waiting for it would only stall the stream.
                throw NetError(fmt::format("a frame of {0} bytes does not fit the {1}-byte receive buffer",
                                           length, kBufferSize));
            }
            if (m_offset - read < 2 + length) break;
            auto stream = std::make_shared<SpStream>(static_cast<int>(length));
            stream->Write(buffer + read + 2, static_cast<int>(length));
            stream->Position(0);
            // Counted as read before the sink runs, so a frame whose sink throws is removed by
            // compact() and not delivered again.
            read += 2 + length;
            m_sink(std::move(stream));
        }
    } catch (...) {
        compact();
        throw;
    }
    compact();
}

std::size_t FrameReader::Feed(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = size < room() ? size : room();
    if (n == 0) return 0;
    std::memcpy(tail(), data, n);
    Commit(n);
    return n;
}
