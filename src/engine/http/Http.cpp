#include "engine/http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>

namespace Engine {

namespace {

using Clock = std::chrono::steady_clock;

// Body bytes held between the connection and the reader before the transfer is paused.
constexpr std::size_t kMaxPending = 256 * 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long MillisUntil(Clock::time_point deadline) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

}  // namespace

const char* HttpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::None:
            return "None";
        case HttpErrorKind::ConnectionError:
            return "ConnectionError";
        case HttpErrorKind::ProtocolError:
            return "ProtocolError";
        case HttpErrorKind::DataProcessingError:
            return "DataProcessingError";
    }
    return "Unknown";
}

std::string HttpStatusName(long status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "SwitchingProtocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "NonAuthoritativeInformation";
        case 204:
            return "NoContent";
        case 205:
            return "ResetContent";
        case 206:
            return "PartialContent";
        case 300:
            return "MultipleChoices";
        case 301:
            return "MovedPermanently";
        case 302:
            return "Found";
        case 303:
            return "SeeOther";
        case 304:
            return "NotModified";
        case 307:
            return "TemporaryRedirect";
        case 308:
            return "PermanentRedirect";
        case 400:
            return "BadRequest";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "NotFound";
        case 405:
            return "MethodNotAllowed";
        case 408:
            return "RequestTimeout";
        case 410:
            return "Gone";
        case 416:
            return "RequestedRangeNotSatisfiable";
        case 429:
            return "TooManyRequests";
        case 500:
            return "InternalServerError";
        case 501:
            return "NotImplemented";
        case 502:
            return "BadGateway";
        case 503:
            return "ServiceUnavailable";
        case 504:
            return "GatewayTimeout";
        default:
            return std::to_string(status);
    }
}

void CheckHttpUrl(const std::string& url) {
    GlobalInit();
    CURLU* u = curl_url();
    if (!u) throw std::bad_alloc();
    std::string scheme, host;
    const CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
    if (rc == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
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

struct HttpStream::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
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
    long stallTimeoutMs = 0;
    Clock::time_point lastData;

    ~Impl() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    std::size_t available() const { return pending.size() - pendingPos; }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            self->lineStatus = 0;
            self->sawLocation = false;
            const std::size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                long code = 0;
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
            const bool followed = self->lineStatus >= 300 && self->lineStatus < 400 && self->sawLocation;
            if (!interim && !followed) self->headersDone = true;
        }
        return n;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::size_t n = size * count;
        self->headersDone = true;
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
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
    }

    void Wait(long timeoutMs) {
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max(0L, timeoutMs)), nullptr);
    }

    std::string FailureText() const {
        std::string text = curl_easy_strerror(result);
        if (errorText[0]) text += std::string(": ") + errorText;
        return text;
    }

    void Resume() {
        if (!paused) return;
        paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
    }
};

HttpStream::HttpStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
HttpStream::~HttpStream() = default;

std::unique_ptr<HttpStream> HttpStream::Open(const std::string& url, const HttpOptions& options) {
    CheckHttpUrl(url);
    auto impl = std::make_unique<Impl>();
    impl->stallTimeoutMs = options.stallTimeoutMs;
    impl->easy = curl_easy_init();
    impl->multi = curl_multi_init();
    if (!impl->easy || !impl->multi)
        throw HttpError(HttpErrorKind::ConnectionError, "cannot create an HTTP request");
    CURL* e = impl->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, options.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl->errorText);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, impl.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, impl.get());
    for (const std::string& h : options.headers)
        impl->headers = curl_slist_append(impl->headers, h.c_str());
    if (impl->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl->headers);
    curl_multi_add_handle(impl->multi, e);

    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(1L, options.responseTimeoutMs));
    for (;;) {
        impl->Perform();
        if (impl->headersDone || impl->done) break;
        const long left = MillisUntil(deadline);
        if (left <= 0) {
            throw HttpError(
                HttpErrorKind::ConnectionError,
                "no response from " + url + " within " + std::to_string(options.responseTimeoutMs) + " ms");
        }
        impl->Wait(std::min(left, 1000L));
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (!impl->headersDone && impl->result != CURLE_OK)
        throw HttpError(HttpErrorKind::ConnectionError, url + ": " + impl->FailureText());
    if (status == 0) throw HttpError(HttpErrorKind::ConnectionError, url + ": no HTTP response");
    if (status >= 400) {
        throw HttpError(HttpErrorKind::ProtocolError,
                        url + ": HTTP " + std::to_string(status) + " " + HttpStatusName(status), status);
    }
    curl_off_t length = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    impl->lastData = Clock::now();
    std::unique_ptr<HttpStream> stream(new HttpStream(std::move(impl)));
    stream->m_status = status;
    stream->m_contentLength = length;
    return stream;
}

std::size_t HttpStream::Read(void* buffer, std::size_t size) {
    Impl& s = *m_impl;
    if (size == 0) return 0;
    for (;;) {
        if (s.aborted.load()) throw HttpError(HttpErrorKind::DataProcessingError, "the download was stopped");
        if (s.available() > 0) {
            const std::size_t n = std::min(size, s.available());
            std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
            s.pendingPos += n;
            if (s.pendingPos == s.pending.size()) {
                s.pending.clear();
                s.pendingPos = 0;
                s.Resume();
            }
            return n;
        }
        if (s.done) {
            if (s.result == CURLE_OK) return 0;
            throw HttpError(HttpErrorKind::DataProcessingError, "the body broke off: " + s.FailureText());
        }
        s.Resume();
        s.Perform();
        if (s.available() > 0 || s.done) continue;
        long wait = 1000;
        if (s.stallTimeoutMs > 0) {
            const long left = MillisUntil(s.lastData + std::chrono::milliseconds(s.stallTimeoutMs));
            if (left <= 0) {
                throw HttpError(HttpErrorKind::DataProcessingError,
                                "no body data for " + std::to_string(s.stallTimeoutMs) + " ms");
            }
            wait = std::min(wait, left);
        }
        s.Wait(wait);
    }
}

void HttpStream::Abort() {
    m_impl->aborted.store(true);
    curl_multi_wakeup(m_impl->multi);
}

std::string HttpGetText(const std::string& url, const HttpOptions& options, std::size_t maxBytes) {
    auto stream = HttpStream::Open(url, options);
    if (stream->contentLength() > 0 && static_cast<std::uint64_t>(stream->contentLength()) > maxBytes) {
        throw HttpError(HttpErrorKind::DataProcessingError,
                        url + ": the answer is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string body;
    char chunk[16384];
    for (;;) {
        const std::size_t n = stream->Read(chunk, sizeof chunk);
        if (n == 0) break;
        if (body.size() + n > maxBytes) {
            throw HttpError(HttpErrorKind::DataProcessingError,
                            url + ": the answer is larger than " + std::to_string(maxBytes) + " bytes");
        }
        body.append(chunk, n);
    }
    return body;
}

}  // namespace Engine
