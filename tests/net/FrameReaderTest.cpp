/*
 * Checks how a byte stream is cut into frames, each a two-byte length, high byte first, followed
 * by that many bytes. Helpers build the wire bytes and feed them in pieces, while a callback
 * collects the delivered streams. The cases establish that chunk borders do not matter, that a
 * partial frame waits in the buffer, and that a body too large for it throws. Bytes enter either
 * through Feed, which reports how many it took, or by writing at tail() and then calling Commit.
 */
#include "net/FrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/NetError.h"
#include "support/PlayerFixture.h"

namespace {

std::vector<uint8_t> Frame(std::size_t length, uint8_t fill) {
    // A length of 300 becomes 0x01 0x2C. Two bytes can state at most 65535.
    std::vector<uint8_t> f{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    f.insert(f.end(), length, fill);
    return f;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Collected {
    // The callback captures this, so a Collected must stay where it was built: a copy of the
    // callback would still push into the first object's frames.
    FrameReader reader{[this](std::shared_ptr<SpStream> s) { frames.push_back(std::move(s)); }};
    std::vector<std::shared_ptr<SpStream>> frames;

    // Feeds wire in pieces of at most chunk bytes, the way receives of that size would.
    void FeedInChunks(const std::vector<uint8_t>& wire, std::size_t chunk) {
        std::size_t at = 0;
        while (at < wire.size()) {
            const std::size_t taken = reader.Feed(wire.data() + at, std::min(chunk, wire.size() - at));
            // Without progress the loop would never end. The assertion leaves only this helper,
            // not the calling test.
            ASSERT_GT(taken, 0u) << "the buffer refused bytes at " << at;
            at += taken;
        }
    }
};

TEST(FrameReader, DeliversWholeFramesInOrderWhateverTheChunks) {
    // Empty, tiny, mid-sized and the largest frame that fits, back to back.
    const auto wire = Concat({Frame(0, 0), Frame(1, 1), Frame(300, 3), Frame(8190, 0x5A), Frame(2, 2)});
    // Size 1 splits even the length prefix, 8191 and 8192 lie just under and at the buffer size,
    // and the whole wire of 8503 bytes offers more than the buffer can hold.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8191},
                              std::size_t{8192}, wire.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Collected c;
        c.FeedInChunks(wire, chunk);
        ASSERT_EQ(c.frames.size(), 5u);
        const std::vector<int> lengths{0, 1, 300, 8190, 2};
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_EQ(c.frames[i]->Length(), lengths[i]);
            EXPECT_EQ(c.frames[i]->Position(), 0);
        }
        EXPECT_EQ(c.frames[2]->Data()[299], 3);
        EXPECT_EQ(c.frames[3]->Data()[0], 0x5A);
        EXPECT_EQ(c.frames[3]->Data()[8189], 0x5A);
        EXPECT_EQ(c.reader.buffered(), 0u);
        EXPECT_EQ(c.reader.room(), FrameReader::kBufferSize);
    }
}

TEST(FrameReader, KeepsAnIncompleteFrameAtTheFrontUntilItsRestArrives) {
    Collected c;
    const auto wire = Concat({Frame(3, 9), Frame(5, 8)});
    EXPECT_EQ(c.reader.Feed(wire.data(), 7), 7u);  // one frame and two bytes of the next
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.reader.buffered(), 2u);
    EXPECT_EQ(c.reader.room(), FrameReader::kBufferSize - 2);
    // A receive writes straight into the free tail and commits what it got.
    std::copy(wire.begin() + 7, wire.end(), c.reader.tail());
    // Of the 12 wire bytes 7 were fed, so the last 5 are exactly the second frame's body.
    c.reader.Commit(wire.size() - 7);
    ASSERT_EQ(c.frames.size(), 2u);
    EXPECT_EQ(c.frames[1]->Length(), 5);
    EXPECT_EQ(c.frames[1]->Data()[4], 8);
}

TEST(FrameReader, ABodyTooLargeForTheBufferFailsAfterTheFramesBeforeIt) {
    // 8191 is the smallest body that no longer fits, since its prefix brings it to 8193 bytes;
    // 65535 is the largest a prefix can state.
    for (std::size_t length : {std::size_t{8191}, std::size_t{65535}}) {
        SCOPED_TRACE(length);
        Testing::LogCapture log;
        Collected c;
        const auto good = Frame(4, 1);
        auto wire = good;
        wire.push_back(static_cast<uint8_t>(length >> 8));
        wire.push_back(static_cast<uint8_t>(length & 0xFF));
        // No byte of the large body is fed, so the length alone causes the refusal.
        EXPECT_THROW(c.reader.Feed(wire.data(), wire.size()), NetError);
        ASSERT_EQ(c.frames.size(), 1u);
        EXPECT_EQ(c.frames[0]->Length(), 4);
        EXPECT_TRUE(
            log.Contains(Engine::LogType::Error, "out of size!!!!!recv data size:" + std::to_string(length)));
        // The delivered frame has left the buffer; only the bad prefix is held.
        EXPECT_EQ(c.reader.buffered(), 2u);
    }
}

TEST(FrameReader, ResetForgetsAHalfFrameAndCommitsBeyondTheRoomAreRefused) {
    Collected c;
    const auto wire = Frame(10, 4);
    // This leaves the prefix and 3 of 10 body bytes. If Reset kept them, the next frame's prefix
    // would be read as body.
    c.reader.Feed(wire.data(), 5);
    c.reader.Reset();
    EXPECT_EQ(c.reader.buffered(), 0u);
    c.reader.Feed(wire.data(), wire.size());
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.frames[0]->Length(), 10);

    EXPECT_THROW(c.reader.Commit(FrameReader::kBufferSize + 1), std::length_error);
    EXPECT_EQ(c.reader.buffered(), 0u);
}

TEST(FrameReader, TakesOnlyWhatFitsTheFreeTail) {
    Collected c;
    std::vector<uint8_t> wire = Frame(8190, 7);
    wire.pop_back();  // one byte short: the buffer holds 8191 bytes of a frame not yet complete
    EXPECT_EQ(c.reader.Feed(wire.data(), wire.size()), wire.size());
    EXPECT_EQ(c.reader.room(), 1u);
    const std::vector<uint8_t> more{7, 0, 0};
    // Three bytes are offered and one fits. It completes the 8192-byte frame, whose delivery frees
    // the buffer, and the caller has to offer the other two again.
    EXPECT_EQ(c.reader.Feed(more.data(), more.size()), 1u);
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(c.reader.Feed(more.data() + 1, 2), 2u);
    EXPECT_EQ(c.frames.size(), 2u);  // the empty frame right after
}

}  // namespace
