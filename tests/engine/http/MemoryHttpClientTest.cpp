/*
 * Checks an HTTP client that answers from responses registered in memory instead of a network. A
 * test registers a standing answer with Set or a single-use one with Once, opens the address and
 * reads the stream, and the client records the requests for later checks. Bad addresses, error
 * statuses and refused ranges fail in Open, while cut, stalled and aborted bodies fail in Read.
 */
#include "engine/http/memory/MemoryHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using Engine::HttpErrorKind;
using Engine::MemoryHttpClient;
using Engine::MemoryHttpResponse;

namespace {

const std::string kUrl = "http://updates.example.com/pack.bin";

// The 7-byte buffer is smaller than the ten-byte body used for the ranges, so that body needs more
// than one Read and the stream has to keep its position between them.
std::string ReadAll(Engine::HttpStream& stream) {
    std::string out;
    char buffer[7];
    while (std::size_t n = stream.Read(buffer, sizeof buffer))
        out.append(buffer, n);
    return out;
}

Engine::HttpOptions WithRange(const std::string& range) {
    Engine::HttpOptions options;
    // An empty range sends no header at all, and the request is then recorded with an empty range.
    if (!range.empty()) options.headers = {"Range: " + range};
    return options;
}

TEST(MemoryHttpClientTest, RangesAndStatuses) {
    struct Case {
        const char* range;
        bool acceptRanges;
        long status;  // 0: refused with 416
        const char* body;
    };
    // The body has offsets 0 to 9: "bytes=4-" leaves the six characters from '4' on, and
    // "bytes=10-" starts just past the end. Without acceptRanges the header is ignored and the
    // whole body comes with 200.
    const Case cases[] = {
        {"", true, 200, "0123456789"},          {"bytes=4-", true, 206, "456789"},
        {"bytes=4-", false, 200, "0123456789"}, {"bytes=10-", true, 0, ""},
        {"bytes=2-5", true, 200, "0123456789"},  // only the open-ended form is served
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        MemoryHttpClient client;
        MemoryHttpResponse answer("0123456789");
        answer.acceptRanges = c.acceptRanges;
        client.Set(kUrl, answer);
        if (c.status == 0) {
            try {
                client.Open(kUrl, WithRange(c.range));
                FAIL() << "a range past the end was served";
            } catch (const Engine::HttpError& e) {
                EXPECT_EQ(e.kind(), HttpErrorKind::ProtocolError);
                EXPECT_EQ(e.status(), 416);
            }
            continue;
        }
        auto stream = client.Open(kUrl, WithRange(c.range));
        EXPECT_EQ(stream->status(), c.status);
        EXPECT_EQ(stream->contentLength(), static_cast<std::int64_t>(std::string(c.body).size()));
        EXPECT_EQ(ReadAll(*stream), c.body);
        ASSERT_EQ(client.requests().size(), 1u);
        EXPECT_EQ(client.requests()[0].range, c.range);
        EXPECT_EQ(client.requests()[0].status, c.status);
    }
}

TEST(MemoryHttpClientTest, OnceAnswersComeFirstThenTheStandingOne) {
    MemoryHttpClient client;
    EXPECT_THROW(client.Open("not an address", {}), Engine::HttpUrlError);
    try {
        client.Open(kUrl, {});
        FAIL() << "an address without an answer was served";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    }
    client.Set(kUrl, std::string("standing"));
    MemoryHttpResponse unavailable;
    unavailable.status = 503;
    // Single-use answers are given in the order they were added and before the standing one,
    // although Set was called first.
    client.Once(kUrl, unavailable);
    client.Once(kUrl, std::string("second"));
    try {
        client.Open(kUrl, {});
        FAIL() << "the 503 was not given";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ProtocolError);
        EXPECT_EQ(e.status(), 503);
    }
    EXPECT_EQ(Engine::HttpGetText(client, kUrl, {}), "second");
    EXPECT_EQ(Engine::HttpGetText(client, kUrl, {}), "standing");
    EXPECT_EQ(Engine::HttpGetText(client, kUrl, {}), "standing");
    // Five calls count for this address: the one without an answer, the 503, "second" and
    // "standing" twice. Failed calls are recorded as well.
    EXPECT_EQ(client.RequestsFor(kUrl), 5);
}

TEST(MemoryHttpClientTest, BodyFaultsAreErrorsOfTheRead) {
    MemoryHttpClient client;
    MemoryHttpResponse broken(std::string(100, 'a'));
    broken.breakAfter = 30;
    client.Set(kUrl, broken);
    // Open succeeds although the body will break; the error comes once ReadAll gets beyond the 30
    // bytes.
    auto cut = client.Open(kUrl, {});
    try {
        ReadAll(*cut);
        FAIL() << "a cut body read as complete";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::DataProcessingError);
    }

    // Held: nothing arrives, so the stall limit ends the read, or the overall limit when it comes first.
    client.Set(kUrl, std::string("never"));
    client.Hold(true);
    Engine::HttpOptions options;
    options.stallTimeoutMs = 50;
    auto stalled = client.Open(kUrl, options);
    char byte;
    try {
        stalled->Read(&byte, 1);
        FAIL() << "a stalled read returned";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::DataProcessingError);
    }
    // 0 switches the stall limit off, leaving the overall limit to end the read. The kind tells
    // the two apart: DataProcessingError for a stall, ConnectionError for the overall limit.
    options.stallTimeoutMs = 0;
    options.totalTimeoutMs = 50;
    auto late = client.Open(kUrl, options);
    try {
        late->Read(&byte, 1);
        FAIL() << "a read past the overall limit returned";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    }

    // A read waiting without any limit ends on Abort from another thread.
    options.totalTimeoutMs = 0;
    auto waiting = client.Open(kUrl, options);
    std::thread other([&] {
        // Gives the main thread time to be blocked in Read, so that Abort has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waiting->Abort();
    });
    EXPECT_THROW(waiting->Read(&byte, 1), Engine::HttpError);
    other.join();
    // The client itself stays usable after the aborted and timed-out streams, and the answer set
    // earlier is now delivered.
    client.Hold(false);
    EXPECT_EQ(Engine::HttpGetText(client, kUrl, {}), "never");
}

}  // namespace
