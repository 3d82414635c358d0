/*
 * Streams the body of a GET through libcurl's multi interface, without a thread of its own. Open
 * checks the address, Send drives the transfer until the response headers are in, and later Read
 * calls drive it further. libcurl runs the header and body callbacks inside those calls, on the
 * calling thread, so the state they share with the loops needs no lock. Abort is the exception: it
 * may come from another thread, and therefore touches just an atomic flag and the wake-up of the
 * poll.
 */
#include "engine/http/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

// Body bytes held between the connection and the reader before the transfer is paused.
constexpr std::size_t kMaxPending = 256 * 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds towards zero, so a deadline 0.4 ms away gives 0; a passed one gives 0 or less.
long MillisUntil(Clock::time_point deadline) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

}  // namespace

void CheckHttpUrl(const std::string& url) {
    GlobalInit();
    CURLU* u = curl_url();
    if (!u) throw std::bad_alloc();
    std::string scheme, host;
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    if (rc == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
        // The parts are allocated by libcurl and freed here once copied; freeing a null pointer is
        // harmless.
        curl_free(part);
        part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    if (rc != CURLUE_OK) throw HttpUrlError("malformed address \"" + url + "\": " + curl_url_strerror(rc));
    if (scheme != "http" && scheme != "https")
        throw HttpUrlError("unsupported address \"" + url + "\": only http and https are fetched");
    if (host.empty()) throw HttpUrlError("malformed address \"" + url + "\": no host");
}

namespace {

class CurlStream final : public HttpStream {
public:
    CurlStream(const std::string& url, const HttpOptions& options) : m_url(url), m_deadlines(options) {}

    ~CurlStream() override {
        // The easy handle leaves the multi handle before either is destroyed, as libcurl requires.
        // The header list goes last because the transfer refers to it without copying. The null
        // checks cover a Send that threw early.
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    void Send(const HttpOptions& options);

    long status() const override { return m_status; }
    std::int64_t contentLength() const override { return m_contentLength; }
    std::size_t Read(void* buffer, std::size_t size) override;
    void Abort() override {
        // The flag is set before the wake-up, so a Read roused from its poll finds it on the next
        // turn of its loop. It is never cleared: later reads that ask for bytes throw as well.
        aborted.store(true);
        curl_multi_wakeup(multi);
    }

private:
    std::size_t available() const { return pending.size() - pendingPos; }

    // Called once for each header line, status lines and the closing blank line included. One
    // transfer may bring several responses, so a status line resets what was learnt from the one
    // before. Returning anything but the full length would make libcurl fail the transfer.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<CurlStream*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            self->lineStatus = 0;
            self->sawLocation = false;
            const std::size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                long code = 0;
                // "HTTP/1.1 206 Partial Content" has its first space at index 8, and the digits
                // after it build 2, 20, 206. The loop ends at the first character that is not a
                // digit.
                for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                    code = code * 10 + (line[i] - '0');
                if (code < 1000) self->lineStatus = code;
            }
        } else if (line.size() > 9 && (line[0] == 'L' || line[0] == 'l')) {
            std::string name(line.substr(0, 9));
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (name == "location:") self->sawLocation = true;
        } else if (line == "\r\n" || line == "\n") {
            // An interim answer, or a redirect that is followed, is not the response.
            const bool interim = self->lineStatus < 200;
            // A 302 with a Location header is waited past, while a 304 without one ends the wait
            // as the real response.
            const bool followed = self->lineStatus >= 300 && self->lineStatus < 400 && self->sawLocation;
            if (!interim && !followed) self->headersDone = true;
        }
        return n;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<CurlStream*>(user);
        const std::size_t n = size * count;
        self->headersDone = true;
        // Checked before the block is added, so the buffer can pass the limit by one block. A
        // paused block is not consumed: libcurl delivers the same bytes again after Resume.
        if (self->available() >= kMaxPending) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->pendingPos > 0 && self->pendingPos == self->pending.size()) {
            self->pending.clear();
            self->pendingPos = 0;
        }
        self->pending.insert(self->pending.end(), data, data + n);
        self->lastData = Clock::now();
        return n;
    }

    // Lets the transfer make progress without waiting.
    void Perform() {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        // The multi handle holds a single transfer, so a DONE message is always about this one.
        // `result` means nothing until `done` is set.
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
    }

    void Wait(long timeoutMs) {
        // At most one second a turn, which also lets a very distant deadline fit the int; the
        // callers' loops look at their deadlines again after each wait.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp(timeoutMs, 0L, 1000L)), nullptr);
    }

    std::string FailureText() const {
        std::string text = curl_easy_strerror(result);
        if (errorText[0]) text += std::string(": ") + errorText;
        return text;
    }

    void Resume() {
        if (!paused) return;
        // Cleared before the call, because curl_easy_pause may run OnBody at once, and OnBody may
        // set it again.
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
    }

    std::string m_url;
    HttpDeadlines m_deadlines;
    long m_status = 0;
    std::int64_t m_contentLength = -1;

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    // libcurl writes its detailed message here during the transfer, so it has to live as long as
    // the handle.
    char errorText[CURL_ERROR_SIZE] = {};

    std::vector<char> pending;
    std::size_t pendingPos = 0;
    bool paused = false;

    long lineStatus = 0;  // status of the response whose header lines are arriving
    bool sawLocation = false;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::atomic<bool> aborted{false};
    Clock::time_point lastData;
};

// Runs once per stream, before any Read or Abort. The handle keeps pointers to this object, which
// must therefore stay where it is.
void CurlStream::Send(const HttpOptions& options) {
    easy = curl_easy_init();
    multi = curl_multi_init();
    if (!easy || !multi) throw HttpError(HttpErrorKind::ConnectionError, "cannot create an HTTP request");
    CURL* e = easy;
    curl_easy_setopt(e, CURLOPT_URL, m_url.c_str());
    // Keeps libcurl from using signals for its time-outs, which does not work well in a program
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same schemes as the first address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ClampHttpTimeoutMs(options.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
        // Without this the default certificate folder could still be consulted beside the given
        // bundle.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlStream::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlStream::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    for (const std::string& h : options.headers)
        headers = curl_slist_append(headers, h.c_str());
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_multi_add_handle(multi, e);

    for (;;) {
        Perform();
        // `done` without headers covers a transfer that ended early, such as a refused connection;
        // the checks after the loop sort that out.
        if (headersDone || done) break;
        const long left = MillisUntil(m_deadlines.headers());
        if (left <= 0) {
            if (m_deadlines.headersEndedByTotal()) throw m_deadlines.TotalExpired(m_url);
            throw HttpError(HttpErrorKind::ConnectionError,
                            "no response from " + m_url + " within " +
                                std::to_string(ClampHttpTimeoutMs(options.responseTimeoutMs)) + " ms");
        }
        Wait(left);
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &m_status);
    // When the headers did arrive, a transfer that has already failed is not reported here: an
    // error status wins, and otherwise Read hands out the buffered bytes before it throws.
    if (!headersDone && result != CURLE_OK)
        throw HttpError(HttpErrorKind::ConnectionError, m_url + ": " + FailureText());
    if (m_status == 0) throw HttpError(HttpErrorKind::ConnectionError, m_url + ": no HTTP response");
    if (m_status >= 400) {
        throw HttpError(HttpErrorKind::ProtocolError,
                        m_url + ": HTTP " + std::to_string(m_status) + " " + HttpStatusName(m_status),
                        m_status);
    }
    // libcurl gives -1 when the length is unknown, which is also what contentLength promises.
    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    m_contentLength = length;
    // The stall limit counts from here until the first block that arrives during a Read.
    lastData = Clock::now();
}

std::size_t CurlStream::Read(void* buffer, std::size_t size) {
    if (size == 0) return 0;
    for (;;) {
        if (aborted.load()) throw HttpError(HttpErrorKind::DataProcessingError, "the download was stopped");
        // A body that trickles in is still bounded by the overall limit.
        if (!done && Clock::now() >= m_deadlines.total()) throw m_deadlines.TotalExpired(m_url);
        // Buffered bytes go out before the outcome is looked at, so a body that breaks off still
        // yields what came before the break. With 100 bytes held and a `size` of 64, two calls
        // give 64 and 36.
        if (available() > 0) {
            const std::size_t n = std::min(size, available());
            std::memcpy(buffer, pending.data() + pendingPos, n);
            pendingPos += n;
            if (pendingPos == pending.size()) {
                // Emptied before Resume, since resuming may append new bytes to the buffer
                // straight away.
                pending.clear();
                pendingPos = 0;
                Resume();
            }
            return n;
        }
        if (done) {
            if (result == CURLE_OK) return 0;
            throw HttpError(HttpErrorKind::DataProcessingError, "the body broke off: " + FailureText());
        }
        Resume();
        Perform();
        // Bytes that have just arrived are delivered before the stall limit is considered.
        if (available() > 0 || done) continue;
        const auto next = m_deadlines.NextByte(lastData);
        const auto now = Clock::now();
        if (now >= next) {
            // NextByte may have ended on either limit; when the overall one has passed, it decides
            // the error.
            if (now >= m_deadlines.total()) throw m_deadlines.TotalExpired(m_url);
            throw HttpError(HttpErrorKind::DataProcessingError,
                            "no body data for " + std::to_string(m_deadlines.stallMs()) + " ms");
        }
        // The extra millisecond makes up for the rounding down; without it the last fraction
        // before the deadline would be spent in polls that do not wait.
        Wait(MillisUntil(next) + 1);
    }
}

}  // namespace

std::unique_ptr<HttpStream> CurlHttpClient::Open(const std::string& url, const HttpOptions& options) {
    CheckHttpUrl(url);
    auto stream = std::make_unique<CurlStream>(url, options);
    // If Send throws, the stream is destroyed here and releases its handles, so the caller gets a
    // stream only when its headers are in and the status is below 400.
    stream->Send(options);
    return stream;
}

}  // namespace Engine
