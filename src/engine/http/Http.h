#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"

namespace Engine {

// What went wrong with a request, in the terms its caller reacts to.
enum class HttpErrorKind {
    None = 0,
    ConnectionError,      // no connection, no answer in time, or a refused certificate
    ProtocolError,        // the server answered with an error status (4xx, 5xx)
    DataProcessingError,  // receiving or processing the body failed
};

const char* HttpErrorKindName(HttpErrorKind kind);

class HttpError : public Engine::Error {
public:
    HttpError(HttpErrorKind kind, const std::string& message, long status = 0)
        : Engine::Error("http", message), m_kind(kind), m_status(status) {}
    HttpErrorKind kind() const { return m_kind; }
    // The HTTP status when the server answered, 0 otherwise.
    long status() const { return m_status; }

private:
    HttpErrorKind m_kind;
    long m_status;
};

// A malformed address or a scheme other than http and https: the request is never sent.
class HttpUrlError : public Engine::Error {
public:
    explicit HttpUrlError(const std::string& message) : Engine::Error("http", message) {}
};

// The longest time-out a request takes: one day. Every duration of HttpOptions is taken within
// 1 ms .. kHttpMaxTimeoutMs; a longer one waits one day, a shorter one 1 ms (or, for the two that
// allow it, means "no limit": see below).
inline constexpr long kHttpMaxTimeoutMs = 24L * 60 * 60 * 1000;

// A duration setting within 1 .. kHttpMaxTimeoutMs.
long ClampHttpTimeoutMs(long ms);
// The same for the limits where 0 (or less) means no limit: 0 stays 0.
long ClampHttpLimitMs(long ms);

struct HttpOptions {
    // A CA bundle to trust instead of the system's (empty: the system's). Certificates are always
    // checked: the chain, the host name and the validity period.
    std::string caFile;
    // Longest wait for the connection, and for the response headers counted from the start.
    long connectTimeoutMs = 5000;
    long responseTimeoutMs = 5000;
    // Longest wait for the next body byte once the headers are in; 0 waits for ever.
    long stallTimeoutMs = 30000;
    // Longest time for the whole request, headers and body, counted from the start; 0: no limit.
    // When it passes, the open or the read in progress throws a ConnectionError.
    long totalTimeoutMs = 0;
    // Extra request headers, "Name: value".
    std::vector<std::string> headers;
};

// The name of an HTTP status as the shell logs it ("OK", "PartialContent", "NotFound"); the number for
// statuses without a name.
std::string HttpStatusName(long status);

// Throws HttpUrlError unless the address is a well-formed http or https address.
void CheckHttpUrl(const std::string& url);

// The body of one GET, read as a stream. Read may be called from another thread than the one that
// opened it (one thread at a time). Abort may be called from any thread at any moment: a Read in
// progress then ends with an error.
class HttpStream {
public:
    virtual ~HttpStream() = default;
    HttpStream() = default;
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    virtual long status() const = 0;
    // The response's Content-Length, or -1 when it sent none.
    virtual std::int64_t contentLength() const = 0;

    // Up to `size` body bytes into `buffer`; 0 at the end of the body. Throws HttpError
    // (DataProcessingError) when the body breaks off, stalls or the stream was aborted, and
    // (ConnectionError) when the request's overall time limit passes.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    virtual void Abort() = 0;
};

// Where requests go: the network, or (in tests) canned answers.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends a GET and blocks the calling thread until the response headers are in. Throws
    // HttpUrlError for a bad address, and HttpError when no usable response came: kind
    // ConnectionError for no connection, no headers in time or a refused certificate,
    // ProtocolError for an error status (the status is then in the error).
    virtual std::unique_ptr<HttpStream> Open(const std::string& url, const HttpOptions& options) = 0;
};

// The client that talks to real servers; one for the whole process.
std::shared_ptr<HttpClient> NetworkHttpClient();

// The engine's blocking web request: the whole body of a GET as text. Throws HttpUrlError for a bad
// address and HttpError with the kind of failure otherwise; a body longer than maxBytes is a
// DataProcessingError.
std::string HttpGetText(HttpClient& client, const std::string& url, const HttpOptions& options,
                        std::size_t maxBytes = 64u << 20);
std::string HttpGetText(const std::string& url, const HttpOptions& options, std::size_t maxBytes = 64u << 20);

// The moments a request's time limits fall on, fixed when it starts; shared by the back-ends.
class HttpDeadlines {
public:
    using Clock = std::chrono::steady_clock;
    HttpDeadlines(const HttpOptions& options, Clock::time_point start = Clock::now());

    // The end of the wait for the response headers (the response time-out or the overall limit).
    Clock::time_point headers() const { return m_headers; }
    // Whether the overall limit, rather than the response time-out, ends the wait for headers.
    bool headersEndedByTotal() const { return m_headersByTotal; }
    // The overall limit, or Clock::time_point::max() without one.
    Clock::time_point total() const { return m_total; }
    long totalMs() const { return m_totalMs; }
    // The end of the wait for the next body byte after `lastData` (the stall or the overall limit).
    Clock::time_point NextByte(Clock::time_point lastData) const;
    long stallMs() const { return m_stallMs; }

    // The error for a passed overall limit.
    HttpError TotalExpired(const std::string& url) const;

private:
    Clock::time_point m_headers;
    Clock::time_point m_total;
    bool m_headersByTotal = false;
    long m_totalMs = 0;
    long m_stallMs = 0;
};

}  // namespace Engine
