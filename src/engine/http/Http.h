#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

// What went wrong with a request, in the terms its caller reacts to.
enum class HttpErrorKind {
    None = 0,
    ConnectionError,      // no connection, no answer in time, or a refused certificate
    ProtocolError,        // the server answered with an error status (4xx, 5xx)
    DataProcessingError,  // receiving or processing the body failed
};

const char* HttpErrorKindName(HttpErrorKind kind);

class HttpError : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, const std::string& message, long status = 0)
        : std::runtime_error(message), m_kind(kind), m_status(status) {}
    HttpErrorKind kind() const { return m_kind; }
    // The HTTP status when the server answered, 0 otherwise.
    long status() const { return m_status; }

private:
    HttpErrorKind m_kind;
    long m_status;
};

// A malformed address or a scheme other than http and https: the request is never sent.
class HttpUrlError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct HttpOptions {
    // A CA bundle to trust instead of the system's (empty: the system's). Certificates are always
    // checked: the chain, the host name and the validity period.
    std::string caFile;
    // Longest wait for the connection, and for the response headers counted from the start.
    long connectTimeoutMs = 5000;
    long responseTimeoutMs = 5000;
    // Longest wait for the next body byte once the headers are in; 0 waits for ever.
    long stallTimeoutMs = 30000;
    // Extra request headers, "Name: value".
    std::vector<std::string> headers;
};

// The name of an HTTP status as the shell logs it ("OK", "PartialContent", "NotFound"); the number for
// statuses without a name.
std::string HttpStatusName(long status);

// Throws HttpUrlError unless the address is a well-formed http or https address.
void CheckHttpUrl(const std::string& url);

// One GET whose body is read as a stream. Open blocks the calling thread until the response headers
// are in; Read may then be called from another thread (one thread at a time). Abort may be called from
// any thread at any moment: a Read in progress then ends with an error.
class HttpStream {
public:
    // Throws HttpUrlError for a bad address, and HttpError when no usable response came: kind
    // ConnectionError for no connection, no headers in time or a refused certificate, ProtocolError
    // for an error status (the status is then in the error).
    static std::unique_ptr<HttpStream> Open(const std::string& url, const HttpOptions& options);
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    long status() const { return m_status; }
    // The response's Content-Length, or -1 when it sent none.
    std::int64_t contentLength() const { return m_contentLength; }

    // Up to `size` body bytes into `buffer`; 0 at the end of the body. Throws HttpError
    // (DataProcessingError) when the body breaks off, stalls or the stream was aborted.
    std::size_t Read(void* buffer, std::size_t size);
    void Abort();

    struct Impl;

private:
    explicit HttpStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    long m_status = 0;
    std::int64_t m_contentLength = -1;
};

// The engine's blocking web request: the whole body of a GET as text. Throws HttpUrlError for a bad
// address and HttpError with the kind of failure otherwise; a body longer than maxBytes is a
// DataProcessingError.
std::string HttpGetText(const std::string& url, const HttpOptions& options, std::size_t maxBytes = 64u << 20);

}  // namespace Engine
