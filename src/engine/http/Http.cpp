/*
 * Provides the parts of HTTP that do not depend on a particular client: names for errors and
 * statuses, time limits, and fetching a whole answer as text. HttpDeadlines turns the durations in
 * the options into fixed points in time at construction and answers from those afterwards.
 * HttpGetText opens a stream on the client it is given and gathers chunks up to a byte limit; the
 * overload without a client uses the network one.
 */
#include "engine/http/Http.h"

#include <algorithm>

#include "engine/core/EnumNames.h"

namespace Engine {

namespace {

constexpr EnumName<HttpErrorKind> kErrorKindNames[] = {
    {HttpErrorKind::None, "None"},
    {HttpErrorKind::ConnectionError, "ConnectionError"},
    {HttpErrorKind::ProtocolError, "ProtocolError"},
    {HttpErrorKind::DataProcessingError, "DataProcessingError"},
};

constexpr EnumName<long> kStatusNames[] = {
    {100, "Continue"},
    {101, "SwitchingProtocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "NonAuthoritativeInformation"},
    {204, "NoContent"},
    {205, "ResetContent"},
    {206, "PartialContent"},
    {300, "MultipleChoices"},
    {301, "MovedPermanently"},
    {302, "Found"},
    {303, "SeeOther"},
    {304, "NotModified"},
    {307, "TemporaryRedirect"},
    {308, "PermanentRedirect"},
    {400, "BadRequest"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "NotFound"},
    {405, "MethodNotAllowed"},
    {408, "RequestTimeout"},
    {410, "Gone"},
    {416, "RequestedRangeNotSatisfiable"},
    {429, "TooManyRequests"},
    {500, "InternalServerError"},
    {501, "NotImplemented"},
    {502, "BadGateway"},
    {503, "ServiceUnavailable"},
    {504, "GatewayTimeout"},
};

}  // namespace

const char* HttpErrorKindName(HttpErrorKind kind) {
    return NameOf(kErrorKindNames, kind);
}

// 404 gives "NotFound"; a status outside the table, such as 418, gives its digits.
std::string HttpStatusName(long status) {
    const char* name = NameOf(kStatusNames, status, nullptr);
    return name ? std::string(name) : std::to_string(status);
}

// Zero and negative values become 1 ms, so this kind of limit cannot be switched off.
long ClampHttpTimeoutMs(long ms) {
    return std::clamp(ms, 1L, kHttpMaxTimeoutMs);
}

// Here zero or less means no limit and answers 0; a positive value is held to the same range as
// above.
long ClampHttpLimitMs(long ms) {
    return ms <= 0 ? 0 : ClampHttpTimeoutMs(ms);
}

HttpDeadlines::HttpDeadlines(const HttpOptions& options, Clock::time_point start)
    : m_totalMs(ClampHttpLimitMs(options.totalTimeoutMs)),
      m_stallMs(ClampHttpLimitMs(options.stallTimeoutMs)) {
    const long responseMs = ClampHttpTimeoutMs(options.responseTimeoutMs);
    // No total limit is stored as the latest possible time, so the comparisons that follow need no
    // special case.
    m_total = m_totalMs > 0 ? start + std::chrono::milliseconds(m_totalMs) : Clock::time_point::max();
    m_headers = start + std::chrono::milliseconds(responseMs);
    // The headers are due at the earlier of the two limits. With a total of 2000 ms and a response
    // limit of 5000 ms, both under the cap, they are due at start + 2000 ms, and the flag records
    // that the total limit decided. On a tie the response limit counts.
    if (m_total < m_headers) {
        m_headers = m_total;
        m_headersByTotal = true;
    }
}

// The stall limit moves with the last data while the total stays put. With a total of 10000 ms, a
// stall limit of 3000 ms and data last seen at 9000 ms, the answer is 10000 ms after the start,
// not 12000.
HttpDeadlines::Clock::time_point HttpDeadlines::NextByte(Clock::time_point lastData) const {
    if (m_stallMs == 0) return m_total;
    return std::min(m_total, lastData + std::chrono::milliseconds(m_stallMs));
}

HttpError HttpDeadlines::TotalExpired(const std::string& url) const {
    return HttpError(HttpErrorKind::ConnectionError,
                     "no complete answer from " + url + " within " + std::to_string(m_totalMs) + " ms");
}

std::string HttpGetText(HttpClient& client, const std::string& url, const HttpOptions& options,
                        std::size_t maxBytes) {
    auto stream = client.Open(url, options);
    // Refuses an answer by its announced length before reading the body. The test for a positive
    // length comes before the cast, which would turn a negative one into a huge number.
    if (stream->contentLength() > 0 && static_cast<std::uint64_t>(stream->contentLength()) > maxBytes) {
        throw HttpError(HttpErrorKind::DataProcessingError,
                        url + ": the answer is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string body;
    char chunk[16384];
    for (;;) {
        const std::size_t n = stream->Read(chunk, sizeof chunk);
        if (n == 0) break;
        // The announced length may be absent or wrong, so the bytes that arrive are counted too.
        // Testing before the append keeps the body within maxBytes; an answer of exactly that size
        // passes.
        if (body.size() + n > maxBytes) {
            throw HttpError(HttpErrorKind::DataProcessingError,
                            url + ": the answer is larger than " + std::to_string(maxBytes) + " bytes");
        }
        body.append(chunk, n);
    }
    return body;
}

std::string HttpGetText(const std::string& url, const HttpOptions& options, std::size_t maxBytes) {
    return HttpGetText(*NetworkHttpClient(), url, options, maxBytes);
}

}  // namespace Engine
