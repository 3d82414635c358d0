/*
 * Runs the HTTP client against a live UpdateServer that serves a temporary www folder, and checks
 * which HttpErrorKind each failure turns into. The HttpTest fixture writes the files, starts a
 * plain server and sets 3 s limits before each test; a test then changes the server's behaviour or
 * the options and fetches text or opens a stream. HttpsTest prepares files and certificates but no
 * server, since the certificate is chosen when the server is built. Refused addresses, error
 * statuses and failed connections show up before a stream exists, while a cut body shows up in
 * Read.
 */
#include "engine/http/Http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "TestCerts.h"
#include "UpdateServer.h"
#include "support/TempDir.h"

using Engine::HttpErrorKind;
using ::testing::HasSubstr;

namespace {

// The i / 251 term shifts the sequence every 251 bytes. With i * 7 alone the text would repeat
// every 26 bytes, and a body resumed 26 bytes off would still compare equal. For i = 251 the sum
// is 1757 + 1, which gives 'q' instead of 'p'.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 307,205 bytes: 75 buffers of 4096 plus 5, so the body does not end on a buffer boundary
        // of ReadAll.
        content = Pattern(300 * 1024 + 5);
        dir.Write("www/pack.bin", content);
        dir.Write("www/list.json", "[]");
        server = std::make_unique<Hollin::UpdateServer>((dir / "www").string());
        server->Start();
        options.responseTimeoutMs = 3000;
        options.connectTimeoutMs = 3000;
    }

    // A Read of 0 bytes is the end of the body. An error leaves as an exception, and the bytes
    // gathered so far are lost with it.
    std::string ReadAll(Engine::HttpStream& stream, std::size_t chunk = 4096) {
        std::string out;
        std::string buffer(chunk, '\0');
        while (std::size_t n = stream.Read(buffer.data(), buffer.size()))
            out.append(buffer, 0, n);
        return out;
    }

    // None means the fetch succeeded. Only HttpError is turned into a kind; an exception of an
    // unrelated type goes through and fails the test.
    HttpErrorKind KindOfGet(const std::string& url) {
        try {
            Engine::HttpGetText(url, options);
        } catch (const Engine::HttpError& e) {
            return e.kind();
        }
        return HttpErrorKind::None;
    }

    // Declared before server and so destroyed after it: the served folder outlives the server.
    Testing::TempDir dir;
    std::string content;
    std::unique_ptr<Hollin::UpdateServer> server;
    Engine::HttpOptions options;
};

TEST_F(HttpTest, WholeBodyAndErrorKinds) {
    EXPECT_EQ(Engine::HttpGetText(server->baseUrl() + "list.json", options), "[]");
    EXPECT_EQ(Engine::HttpGetText(server->baseUrl() + "pack.bin", options), content);

    try {
        Engine::HttpGetText(server->baseUrl() + "missing.json", options);
        FAIL() << "no error for a missing file";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ProtocolError);
        EXPECT_EQ(e.status(), 404);
    }
    EXPECT_EQ(KindOfGet(server->baseUrl() + "pack.bin"), HttpErrorKind::None);
    // The limit of 1000 is far below the size of the body, so the call has to throw instead of
    // returning a shortened text.
    EXPECT_THROW(Engine::HttpGetText(server->baseUrl() + "pack.bin", options, 1000), Engine::HttpError);

    // Copied while the server still runs; after Stop the same address leads to a closed port.
    const std::string closed = server->baseUrl();
    server->Stop();
    EXPECT_EQ(KindOfGet(closed + "list.json"), HttpErrorKind::ConnectionError);
}

TEST_F(HttpTest, HeadersLateAreAConnectionError) {
    // The limit (200 ms) is shorter than the server's delay (800 ms), and the 700 ms bound below
    // lies between them: passing it proves that the client gave up and did not wait for the
    // headers.
    options.responseTimeoutMs = 200;
    server->SetHeaderDelayMs(800);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(KindOfGet(server->baseUrl() + "list.json"), HttpErrorKind::ConnectionError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
}

TEST_F(HttpTest, RangeGivesPartialContentUnlessTheServerIgnoresIt) {
    // Offsets count from 0, so this skips 1000 bytes and leaves 306,205.
    options.headers = {"Range: bytes=1000-"};
    auto stream = Engine::NetworkHttpClient()->Open(server->baseUrl() + "pack.bin", options);
    EXPECT_EQ(stream->status(), 206);
    EXPECT_EQ(stream->contentLength(), static_cast<std::int64_t>(content.size() - 1000));
    EXPECT_EQ(ReadAll(*stream), content.substr(1000));

    // The same header now gets a 200 with the whole body, so a caller that resumes must look at
    // the status before appending.
    server->SetIgnoreRange(true);
    stream = Engine::NetworkHttpClient()->Open(server->baseUrl() + "pack.bin", options);
    EXPECT_EQ(stream->status(), 200);
    EXPECT_EQ(ReadAll(*stream, 1 << 20), content);
    ASSERT_EQ(server->requests().size(), 2u);
    // The second request did carry the header, so the 200 was the server's choice.
    EXPECT_EQ(server->requests()[1].range, "bytes=1000-");

    server->SetIgnoreRange(false);
    // The last byte has the offset size - 1, so a range that starts at size covers nothing and is
    // answered with 416.
    options.headers = {"Range: bytes=" + std::to_string(content.size()) + "-"};
    try {
        Engine::NetworkHttpClient()->Open(server->baseUrl() + "pack.bin", options);
        FAIL() << "a range past the end was served";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.status(), 416);
    }
}

TEST_F(HttpTest, DroppedBodyAndAbortAreErrorsOfTheRead) {
    server->DropAfter(100000);
    // Opened outside the try block: the headers arrive intact, and the failure belongs to the
    // reads that follow.
    auto stream = Engine::NetworkHttpClient()->Open(server->baseUrl() + "pack.bin", options);
    std::string got;
    try {
        ReadAll(*stream);
        FAIL() << "a cut body read as complete";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::DataProcessingError);
    }

    stream = Engine::NetworkHttpClient()->Open(server->baseUrl() + "pack.bin", options);
    char buffer[10];
    // One good read first, so that the later exception comes from Abort and not from a stream that
    // never worked.
    ASSERT_GT(stream->Read(buffer, sizeof buffer), 0u);
    std::thread other([&] { stream->Abort(); });
    // Joined before the next read, so this covers a read that starts after the abort, not one that
    // is already blocked.
    other.join();
    EXPECT_THROW(ReadAll(*stream), Engine::HttpError);
}

TEST_F(HttpTest, HugeTimeoutsAreTakenAsTheLongest) {
    const long huge = std::numeric_limits<long>::max();
    options.connectTimeoutMs = options.responseTimeoutMs = options.stallTimeoutMs = huge;
    options.totalTimeoutMs = huge;
    EXPECT_EQ(Engine::HttpGetText(server->baseUrl() + "pack.bin", options), content);
}

TEST_F(HttpTest, OverallLimitBoundsABodyThatTricklesIn) {
    // 300 KB in 4 KB pieces 300 ms apart would take over 20 s; no single wait is a stall.
    server->SetChunkDelayMs(300);
    options.totalTimeoutMs = 800;
    const auto started = std::chrono::steady_clock::now();
    // Running out of overall time is a ConnectionError, unlike a body cut by the server, which is
    // a DataProcessingError.
    EXPECT_EQ(KindOfGet(server->baseUrl() + "pack.bin"), HttpErrorKind::ConnectionError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
}

TEST(HttpTimeoutTest, DurationsAreClampedToTheDocumentedRange) {
    const long huge = std::numeric_limits<long>::max();
    // The two clamps share the upper bound and differ at the bottom: a timeout is at least 1,
    // while a limit may be 0. So 0 becomes 1 and 0. The last row is the smallest long, written so
    // that the negation does not overflow.
    const struct {
        long in, timeout, limit;
    } cases[] = {
        {huge, Engine::kHttpMaxTimeoutMs, Engine::kHttpMaxTimeoutMs},
        {Engine::kHttpMaxTimeoutMs + 1, Engine::kHttpMaxTimeoutMs, Engine::kHttpMaxTimeoutMs},
        {5000, 5000, 5000},
        {1, 1, 1},
        {0, 1, 0},
        {-huge - 1, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Engine::ClampHttpTimeoutMs(c.in), c.timeout) << c.in;
        EXPECT_EQ(Engine::ClampHttpLimitMs(c.in), c.limit) << c.in;
    }
}

TEST_F(HttpTest, AddressesThatAreNeverRequested) {
    // Each address is refused by the check alone, with no request made: no scheme, a scheme other
    // than http or https, or no host.
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://"})
        EXPECT_THROW(Engine::CheckHttpUrl(url), Engine::HttpUrlError) << url;
    EXPECT_NO_THROW(Engine::CheckHttpUrl("https://updates.example.com/game/"));
}

TEST_F(HttpTest, ServerServesOnlyFilesUnderItsRoot) {
    dir.Write("secret.txt", "secret");
    // The link is inside the root but its target is beside it, so following it would leave the
    // served folder.
    std::filesystem::create_symlink(dir / "secret.txt", dir / "www" / "link.txt");
    EXPECT_EQ(KindOfGet(server->baseUrl() + "link.txt"), HttpErrorKind::ProtocolError);
    // %2e%2e is ".." percent-encoded; the refusal has to hold for the decoded path too.
    EXPECT_EQ(KindOfGet(server->baseUrl() + "%2e%2e/secret.txt"), HttpErrorKind::ProtocolError);
    EXPECT_EQ(KindOfGet(server->baseUrl()), HttpErrorKind::ProtocolError);
}

TEST(HttpStatusNameTest, Names) {
    EXPECT_EQ(Engine::HttpStatusName(200), "OK");
    EXPECT_EQ(Engine::HttpStatusName(206), "PartialContent");
    EXPECT_EQ(Engine::HttpStatusName(404), "NotFound");
    // A status without a name comes back as its digits.
    EXPECT_EQ(Engine::HttpStatusName(599), "599");
}

class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("www/list.json", "[1]");
        certs = Testing::MakeTestCerts(dir / "certs");
        options.responseTimeoutMs = 3000;
    }
    // Pairs the given certificate with certs.keyFile, so it fits only certFile and selfSigned,
    // which were made for that key. The server is returned running and belongs to the caller.
    std::unique_ptr<Hollin::UpdateServer> Serve(const std::string& cert) {
        auto s = std::make_unique<Hollin::UpdateServer>((dir / "www").string(),
                                                        Hollin::UpdateServer::Tls{cert, certs.keyFile});
        s->Start();
        return s;
    }
    Testing::TempDir dir;
    Testing::TestCerts certs;
    Engine::HttpOptions options;
};

TEST_F(HttpsTest, CertificateMustChainToATrustedRootAndNameTheHost) {
    auto server = Serve(certs.certFile);
    const std::string url = server->baseUrl() + "list.json";
    // Unknown to the system's roots.
    try {
        Engine::HttpGetText(url, options);
        FAIL() << "an unknown authority was trusted";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    }
    // Nothing but the trusted authority changes between the two fetches, so its absence was the
    // reason for the first refusal.
    options.caFile = certs.caFile;
    EXPECT_EQ(Engine::HttpGetText(url, options), "[1]");
}

TEST_F(HttpsTest, CertificateForAnotherHostIsRefused) {
    const auto other = Testing::MakeTestCerts(dir / "other", "updates.example.com");
    auto server = std::make_unique<Hollin::UpdateServer>(
        (dir / "www").string(), Hollin::UpdateServer::Tls{other.certFile, other.keyFile});
    server->Start();
    // This authority is trusted, which leaves the host name as the only mismatch.
    options.caFile = other.caFile;
    try {
        Engine::HttpGetText(server->baseUrl() + "list.json", options);
        FAIL() << "a certificate for another host was accepted";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
        // A refused connection has the same kind; the text shows that the failure came from the
        // TLS layer.
        EXPECT_THAT(e.what(), HasSubstr("SSL"));
    }
}

TEST_F(HttpsTest, SelfSignedServerIsRefusedEvenWithATrustedAuthority) {
    auto server = Serve(certs.selfSigned);
    options.caFile = certs.caFile;
    try {
        Engine::HttpGetText(server->baseUrl() + "list.json", options);
        FAIL() << "a self-signed certificate was accepted";
    } catch (const Engine::HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::ConnectionError);
    }
}

}  // namespace
