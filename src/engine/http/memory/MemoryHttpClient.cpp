/*
 * Answers GET requests from responses set up beforehand, without a network, and plays the pauses
 * and failures of a body. Open records the request, picks an answer (queued, then standing, then
 * from the fallback), applies a Range header and either throws or wraps the body in a stream. Two
 * mutexes divide the state and are never held together: the client's own guards the answers and
 * the request log, the shared one guards the hold flag and each stream's progress and abort flag.
 * Streams co-own the shared part, so they can outlive the client.
 */
#include "engine/http/memory/MemoryHttpClient.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <string_view>

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string RangeOf(const std::vector<std::string>& headers) {
    for (const std::string& h : headers) {
        if (!StartsWithNoCase(h, "range:")) continue;
        std::string_view v = std::string_view(h).substr(6);
        while (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        return std::string(v);
    }
    return {};
}

// The N of "bytes=N-", if the range has that form.
std::optional<std::uint64_t> OpenRangeStart(std::string_view range) {
    if (!range.starts_with("bytes=") || !range.ends_with("-")) return std::nullopt;
    // "bytes=100-" has 10 characters, which leaves 3 for the number. The test above lets through
    // nothing shorter than 7, so the length cannot wrap. "bytes=0-9,20-" gets this far, but
    // parsing stops at its first dash and it is refused.
    const std::string_view digits = range.substr(6, range.size() - 7);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return n;
}

class MemoryStream final : public HttpStream {
public:
    MemoryStream(std::shared_ptr<MemoryHttpClient::Shared> shared, std::string url,
                 const HttpOptions& options, const MemoryHttpResponse& response, std::string body,
                 long status, std::int64_t length)
        : m_shared(std::move(shared)),
          m_url(std::move(url)),
          m_deadlines(options),
          m_body(std::move(body)),
          m_status(status),
          m_length(length),
          m_chunk(response.chunkSize),
          m_delay(response.chunkDelayMs),
          m_breakAfter(response.breakAfter),
          m_lastData(Clock::now()) {}

    long status() const override { return m_status; }
    std::int64_t contentLength() const override { return m_length; }

    std::size_t Read(void* buffer, std::size_t size) override {
        if (size == 0) return 0;
        std::unique_lock lock(m_shared->mutex);
        // With a break-off set, the end is not reported here, so that the check after the wait can
        // still throw.
        if (m_pos >= m_body.size() && m_breakAfter < 0) return 0;
        // Nothing comes while held; the pause before a piece counts as a wait for data too.
        const auto ready = Clock::now() + std::chrono::milliseconds(m_delay);
        for (;;) {
            if (m_aborted) throw HttpError(HttpErrorKind::DataProcessingError, "the download was stopped");
            const auto now = Clock::now();
            if (now >= m_deadlines.total()) throw m_deadlines.TotalExpired(m_url);
            const auto stall = m_deadlines.NextByte(m_lastData);
            // Tested before the stall: without a delay the data is due at once, so a reader that
            // stayed away longer than the stall limit still gets it.
            if (!m_shared->held && now >= ready) break;
            if (now >= stall) {
                throw HttpError(HttpErrorKind::DataProcessingError,
                                "no body data for " + std::to_string(m_deadlines.stallMs()) + " ms");
            }
            // While held, ready may already have passed, and waiting until then would return at
            // once, over and over.
            const auto until = std::min(stall, m_shared->held ? stall : ready);
            if (until == Clock::time_point::max()) {
                m_shared->changed.wait(lock);
            } else {
                m_shared->changed.wait_until(lock, until);
            }
        }
        std::size_t end = m_body.size();
        if (m_breakAfter >= 0) {
            const auto cut = static_cast<std::size_t>(m_breakAfter);
            // A body of 10 bytes with a break after 4 gives 4 bytes and then this error. With a
            // break after 10 it gives all 10 and then the error; with 20 the break is not reached
            // and the body ends normally.
            if (m_pos >= cut) throw HttpError(HttpErrorKind::DataProcessingError, "the body broke off");
            end = std::min(end, cut);
        }
        std::size_t n = std::min(size, end - m_pos);
        // A 10-byte body in chunks of 4, read with a size of 8, comes as 4, 4, 2 and then 0.
        if (m_chunk > 0) n = std::min(n, m_chunk);
        if (n == 0) return 0;
        std::memcpy(buffer, m_body.data() + m_pos, n);
        m_pos += n;
        m_lastData = Clock::now();
        return n;
    }

    void Abort() override {
        // The lock keeps the flag from changing between Read's check and its wait. The streams of
        // a client share one condition variable, so all are woken and those not concerned wait
        // again.
        std::lock_guard lock(m_shared->mutex);
        m_aborted = true;
        m_shared->changed.notify_all();
    }

private:
    std::shared_ptr<MemoryHttpClient::Shared> m_shared;
    std::string m_url;
    HttpDeadlines m_deadlines;
    std::string m_body;
    long m_status;
    std::int64_t m_length;
    std::size_t m_chunk;
    int m_delay;
    std::int64_t m_breakAfter;
    std::size_t m_pos = 0;
    bool m_aborted = false;
    Clock::time_point m_lastData;
};

}  // namespace

MemoryHttpClient::MemoryHttpClient() : m_shared(std::make_shared<Shared>()) {}
MemoryHttpClient::~MemoryHttpClient() = default;

void MemoryHttpClient::Set(const std::string& url, MemoryHttpResponse response) {
    std::lock_guard lock(m_mutex);
    m_standing[url] = std::move(response);
}

void MemoryHttpClient::Once(const std::string& url, MemoryHttpResponse response) {
    std::lock_guard lock(m_mutex);
    m_once[url].push_back(std::move(response));
}

void MemoryHttpClient::Remove(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_standing.erase(url);
    m_once.erase(url);
}

void MemoryHttpClient::SetFallback(Fallback fallback) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(fallback);
}

void MemoryHttpClient::Hold(bool on) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->held = on;
    m_shared->changed.notify_all();
}

std::vector<MemoryHttpRequest> MemoryHttpClient::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int MemoryHttpClient::RequestsFor(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const auto& r) { return r.url == url; }));
}

void MemoryHttpClient::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

std::unique_ptr<HttpStream> MemoryHttpClient::Open(const std::string& url, const HttpOptions& options) {
    CheckHttpUrl(url);
    std::optional<MemoryHttpResponse> found;
    Fallback fallback;
    const std::size_t index = [&] {
        std::lock_guard lock(m_mutex);
        // Recorded before an answer is looked up, so requests that fail are listed too; a bad
        // address has already thrown and leaves no record.
        m_requests.push_back({url, options.headers, RangeOf(options.headers), 0});
        // Queued answers are used up in order: after Once with A and B and Set with S, four
        // requests get A, B, S, S. A used-up queue stays in the map, hence the test for empty.
        if (auto once = m_once.find(url); once != m_once.end() && !once->second.empty()) {
            found = std::move(once->second.front());
            once->second.erase(once->second.begin());
        } else if (auto standing = m_standing.find(url); standing != m_standing.end()) {
            found = standing->second;
        } else {
            fallback = m_fallback;
        }
        return m_requests.size() - 1;
    }();
    // Called without the lock, since the function may itself call Set or Once, which would lock
    // the same mutex again.
    if (!found && fallback) found = fallback(url);
    if (!found) throw HttpError(HttpErrorKind::ConnectionError, url + ": could not connect to the server");
    if (found->failure) throw *found->failure;

    const MemoryHttpResponse& response = *found;
    long status = response.status;
    std::string body = response.body;
    const std::string range = RangeOf(options.headers);
    if (!range.empty() && response.acceptRanges && status == 200) {
        // For a 10-byte body, "bytes=4-" leaves 6 bytes with 206, "bytes=10-" becomes 416 and
        // throws below, and a range of another form leaves the whole body with 200. The front is
        // cut off here, so breakAfter counts from the start of the range.
        const auto start = OpenRangeStart(range);
        if (start && *start < body.size()) {
            body.erase(0, static_cast<std::size_t>(*start));
            status = 206;
        } else if (start) {
            status = 416;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests[index].status = status;
    }
    if (status >= 400) {
        throw HttpError(HttpErrorKind::ProtocolError,
                        url + ": HTTP " + std::to_string(status) + " " + HttpStatusName(status), status);
    }
    std::int64_t length = static_cast<std::int64_t>(body.size());
    if (response.contentLength) length = *response.contentLength;
    return std::make_unique<MemoryStream>(m_shared, url, options, response, std::move(body), status, length);
}

}  // namespace Engine
