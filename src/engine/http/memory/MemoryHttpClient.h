#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/http/Http.h"

namespace Engine {

// One canned answer of the in-memory client.
struct MemoryHttpResponse {
    // A 200 answer with this body.
    MemoryHttpResponse(std::string text = {}) : body(std::move(text)) {}  // NOLINT: a body is an answer

    long status = 200;  // 400 and above: Open throws the ProtocolError a server's error status gives
    std::string body;
    // The Content-Length announced: by default the length of the body sent, -1 for none.
    std::optional<std::int64_t> contentLength;
    // "Range: bytes=N-" is answered with 206 and the body from N (416 past the end); otherwise
    // the range is ignored and the whole body comes with the status above.
    bool acceptRanges = true;
    // The body comes in pieces of at most this many bytes (0: as much as each read asks for), with
    // this pause before each piece.
    std::size_t chunkSize = 0;
    int chunkDelayMs = 0;
    // The body breaks off (a DataProcessingError of the read) after this many bytes of it; -1: never.
    std::int64_t breakAfter = -1;
    // Thrown by Open in place of an answer (a refused connection, a time-out, a bad certificate).
    std::optional<HttpError> failure;

    static MemoryHttpResponse Failure(HttpErrorKind kind, const std::string& message) {
        MemoryHttpResponse r;
        r.failure = HttpError(kind, message);
        return r;
    }
};

// A request the in-memory client received, with the answer it gave (0 when Open threw without one).
struct MemoryHttpRequest {
    std::string url;
    std::vector<std::string> headers;
    std::string range;  // the value of the Range header, empty without one
    long status = 0;
};

// An HttpClient that answers from canned responses by exact address, and records every request.
// Addresses it has no answer for fail as a refused connection. Bodies honour the request's stall and
// overall time limits and Abort, as a network stream does; Hold makes every body wait for data.
// Thread-safe.
class MemoryHttpClient final : public HttpClient {
public:
    using Fallback = std::function<std::optional<MemoryHttpResponse>(const std::string& url)>;

    MemoryHttpClient();
    ~MemoryHttpClient() override;

    // The standing answer for an address.
    void Set(const std::string& url, MemoryHttpResponse response);
    // An answer used once, before the standing one; several queue up in order.
    void Once(const std::string& url, MemoryHttpResponse response);
    void Remove(const std::string& url);
    // Asked for addresses without a canned answer; nullopt: a refused connection.
    void SetFallback(Fallback fallback);

    // While held, bodies deliver nothing (their reads wait, subject to the time limits and Abort).
    void Hold(bool on);

    std::vector<MemoryHttpRequest> requests() const;
    int RequestsFor(const std::string& url) const;
    void ClearRequests();

    std::unique_ptr<HttpStream> Open(const std::string& url, const HttpOptions& options) override;

    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
    };

private:
    std::shared_ptr<Shared> m_shared;
    mutable std::mutex m_mutex;
    std::map<std::string, MemoryHttpResponse> m_standing;
    std::map<std::string, std::vector<MemoryHttpResponse>> m_once;
    Fallback m_fallback;
    std::vector<MemoryHttpRequest> m_requests;
};

}  // namespace Engine
