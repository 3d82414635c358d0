/*
 * Runs Downloader against the in-memory client, and in the last test against the loopback server,
 * to pin down how it treats bytes already on disk. Each test first puts the file at Target() into
 * a known condition, sets the server's answer, then calls Start. Failures before any body byte
 * arrives can be checked as soon as Start returns, while the copy has its own thread and is
 * awaited through Finish. The result is judged by the state, the byte count, the file itself and
 * the requests that were recorded.
 */
#include "hotupdate/Downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "HotUpdateFixture.h"
#include "hotupdate/UpdatePaths.h"

namespace fs = std::filesystem;

namespace {

class DownloaderTest : public Testing::HotUpdateTest {
protected:
    void SetUp() override {
        HotUpdateTest::SetUp();
        content.resize(5000);
        // The pattern repeats every 23 bytes, so a resume at a wrong offset changes the file
        // unless the shift is a multiple of 23. Byte 1000, for example, is 'A' + 11 = 'L'.
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>('A' + i % 23);
        pack = AddRawPack("p", "1.0.0.3", content);
        HotUpdater().Init();  // the download options from the settings
    }

    // Polls until the downloader reaches a final state (the copy runs on its own thread).
    static DownloadState Finish(Downloader& d) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const DownloadState s = d.state();
            if (s == DownloadState::End || s == DownloadState::ConnectionError ||
                s == DownloadState::DataProcessingError)
                return s;
            // Past the deadline the unfinished state is returned, so the caller's comparison fails
            // instead of the test hanging.
            if (std::chrono::steady_clock::now() > deadline) return s;
            std::this_thread::yield();
        }
    }
    std::string Target() const { return HotUpdatePaths::PackFile(pack.md5); }
    // With no fill the file is a true prefix of the pack, and substr stops at its 5000 bytes. A
    // longer file therefore needs a fill character; 'z' never occurs in the content, whose letters
    // end at 'W'.
    void Partial(std::size_t bytes, char fill = 0) {
        const std::string part = fill ? std::string(bytes, fill) : content.substr(0, bytes);
        dir.Write("data/hollin/" + pack.md5Lower(), part);
    }

    std::string content;
    PackInfo pack;
};

TEST_F(DownloaderTest, StartsFromTheKeptBytes) {
    struct Case {
        const char* name;
        int partial;  // -1: no file
        bool ignoreRange;
        const char* range;  // sent, nullptr: no request at all
        std::int64_t sizeAfterStart;
    };
    const Case cases[] = {
        {"fresh", -1, false, "", 0},
        {"resumed", 1000, false, "bytes=1000-", 1000},
        {"range ignored", 1000, true, "bytes=1000-", 0},
        {"longer than the pack", 6000, false, "", 0},
        {"already complete", 5000, false, nullptr, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves a complete file under the same name, which would turn this one
        // into "already complete".
        fs::remove(Target());
        if (c.partial >= 0) Partial(static_cast<std::size_t>(c.partial), c.partial > 5000 ? 'z' : 0);
        web->ClearRequests();
        Engine::MemoryHttpResponse answer(content);
        answer.acceptRanges = !c.ignoreRange;
        web->Set(pack.url, answer);
        web->Hold(true);  // no body byte arrives before the count after Start is seen
        Downloader d(web);
        d.Start(pack);
        // The count includes kept bytes. When the range is ignored, the answer is the whole body,
        // so counting restarts at 0 even though 1000 bytes were on disk.
        EXPECT_EQ(d.curDownloadSize(), c.sizeAfterStart);
        // A complete file ends inside Start, while the client is still held.
        if (!c.range) {
            EXPECT_EQ(d.state(), DownloadState::End);
        }
        web->Hold(false);
        EXPECT_EQ(Finish(d), DownloadState::End);
        EXPECT_EQ(d.curDownloadSize(), 5000);
        EXPECT_EQ(Testing::ReadFile(Target()), content);
        const auto requests = web->requests();
        if (!c.range) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].range, c.range);
            // The condition groups as (empty || ignoreRange) ? 200 : 206, so only a range that was
            // honoured expects partial content.
            EXPECT_EQ(requests[0].status, std::string(c.range).empty() || c.ignoreRange ? 200 : 206);
        }
    }
}

// Both failures are known when Start returns, so no polling is needed. The second round relies on
// the first having left the 1000 bytes untouched.
TEST_F(DownloaderTest, NoResponseKeepsThePartialFile) {
    Partial(1000);
    Engine::MemoryHttpResponse notFound("missing");
    notFound.status = 404;
    const Engine::MemoryHttpResponse answers[] = {
        notFound,
        Engine::MemoryHttpResponse::Failure(Engine::HttpErrorKind::ConnectionError, "connection refused"),
    };
    for (const auto& answer : answers) {
        web->Set(pack.url, answer);
        Downloader d(web);
        d.Start(pack);
        EXPECT_EQ(d.state(), DownloadState::ConnectionError);
        EXPECT_EQ(Testing::ReadFile(Target()), content.substr(0, 1000));
    }
}

// A malformed address is reported by an exception from Start, before any file is created or
// request made.
TEST_F(DownloaderTest, MalformedAddressIsNotAState) {
    PackInfo bad = pack;
    bad.url = "not an address";
    Downloader d(web);
    EXPECT_THROW(d.Start(bad), Engine::HttpUrlError);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_TRUE(web->requests().empty());
}

// In the resumed case 1000 bytes are kept and 13000 follow where only 4000 fit. Unlike a dropped
// connection, an overlong body leaves nothing to resume from, so the file must go.
TEST_F(DownloaderTest, BodyLongerThanThePackFailsAndIsDeleted) {
    struct Case {
        const char* name;
        int partial;
        std::string body;  // the whole body the server has
        std::optional<std::int64_t> announced;
    };
    const Case cases[] = {
        {"fresh", -1, content + std::string(70000, 'x'), std::nullopt},
        {"no length announced", -1, content + "y", -1},
        {"resumed", 1000, content + std::string(9000, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Target());
        if (c.partial >= 0) Partial(static_cast<std::size_t>(c.partial));
        Engine::MemoryHttpResponse answer(c.body);
        answer.contentLength = c.announced;
        // The 5001-byte body arrives as 4096 + 905: the first chunk fits, and the second passes
        // the pack size by a single byte.
        answer.chunkSize = 4096;
        web->Set(pack.url, answer);
        Downloader d(web);
        d.Start(pack);
        EXPECT_EQ(Finish(d), DownloadState::DataProcessingError);
        EXPECT_LE(d.curDownloadSize(), pack.size);
        EXPECT_FALSE(fs::exists(Target()));
    }
}

// 400 chunks at 2 ms each take about 800 ms, which leaves time to dispose after the first two
// chunks (8192 bytes). Dispose must tolerate a second call.
TEST_F(DownloaderTest, DisposeDuringTheCopyEndsTheThread) {
    std::string big(400 * 4096, 'q');
    pack = AddRawPack("big", "1.0.0.3", big);
    Engine::MemoryHttpResponse slow(big);
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 2;
    web->Set(pack.url, slow);
    auto d = std::make_unique<Downloader>(web);
    d->Start(pack);
    while (d->curDownloadSize() < 8192)
        std::this_thread::yield();
    d->Dispose();
    d->Dispose();
    d.reset();  // joins the write thread
    // The size is read only after the thread has been joined; before that the file could still
    // grow. What remains must be an exact prefix of the pack, so that it can be resumed.
    const auto size = static_cast<std::int64_t>(fs::file_size(Target()));
    EXPECT_GE(size, 8192);
    EXPECT_LT(size, static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(Testing::ReadFile(Target()), big.substr(0, static_cast<std::size_t>(size)));
}

TEST_F(DownloaderTest, DroppedBodyIsADataErrorAndTheNextAttemptResumes) {
    // Resuming is the server's part: a real one.
    server->DropAfter(3000);
    Downloader first;
    first.Start(pack);
    EXPECT_EQ(Finish(first), DownloadState::DataProcessingError);
    const auto kept = static_cast<std::int64_t>(fs::file_size(Target()));
    // The count and the file must agree after a drop, because the next attempt takes its range
    // from the file: 3000 bytes kept gives "bytes=3000-".
    EXPECT_EQ(kept, 3000);
    EXPECT_EQ(first.curDownloadSize(), kept);

    Downloader second;
    second.Start(pack);
    EXPECT_EQ(Finish(second), DownloadState::End);
    EXPECT_EQ(server->requests().back().range, "bytes=3000-");
    EXPECT_EQ(Testing::ReadFile(Target()), content);
}

}  // namespace
