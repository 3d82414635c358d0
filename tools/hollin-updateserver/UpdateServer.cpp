/*
 * Serves the files under a root folder over HTTP or HTTPS, byte ranges included, and can on
 * request delay, pause, cut or corrupt its answers. Start runs the accept loop on a thread of its
 * own, Listen on the caller's. Each GET goes to Handle, which finds the file, settles the status
 * and the range, claims the faults due for this answer and leaves a provider that reads the body
 * piece by piece. The fault settings and the request log are shared between callers and server
 * threads: m_mutex guards the paths, counts and log, while a running body polls m_pauseAt and
 * m_stopping without it.
 */
#include "UpdateServer.h"

#include <fcntl.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace Hollin {

namespace fs = std::filesystem;

namespace {

// The file under root that a request path names, or nothing when the path is not a plain file there.
// Paths that climb out of the root, through ".." or a symbolic link, name nothing.
std::optional<fs::path> Resolve(const std::string& root, const std::string& requestPath) {
    std::string rel = requestPath;
    // The leading slashes must go: joining an absolute path to the root would drop the root and
    // keep the absolute path alone.
    while (!rel.empty() && rel.front() == '/')
        rel.erase(rel.begin());
    // A request for "/" alone is empty by now and names nothing. A zero byte would end the name
    // early in the system calls.
    if (rel.empty() || rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) return {};
    // Whole components are compared: "a..b" is allowed, while "a/../b" is refused even though it
    // would stay under the root.
    for (const auto& part : fs::path(rel)) {
        if (part == "..") return {};
    }
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec) return {};
    // canonical follows symbolic links and fails for a path that does not exist, so the comparison
    // below sees where the file really is.
    const fs::path full = fs::canonical(base / rel, ec);
    if (ec) return {};
    // Compared component by component: with root /srv/up, the path /srv/up2/x does not match, as
    // it would in a plain text prefix test.
    const auto [end, _] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (end != base.end()) return {};
    if (!fs::is_regular_file(full, ec)) return {};
    return full;
}

// The extension is compared as written, so "A.ZIP" goes out as application/octet-stream.
const char* ContentTypeOf(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".zip") return "application/zip";
    return "application/octet-stream";
}

// An open file shared by the content provider's calls and closed when the answer is done.
struct OpenFile {
    // -1 means nothing is open, so the destructor closes nothing after a failed open. A copy would
    // close the same descriptor twice, so the object is passed around by shared pointer.
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

UpdateServer::UpdateServer(std::string root, std::optional<Tls> tls)
    : m_root(std::move(root)), m_tls(std::move(tls)) {
    if (m_tls) {
        auto server = std::make_unique<httplib::SSLServer>(m_tls->certFile.c_str(), m_tls->keyFile.c_str());
        if (!server->is_valid())
            throw std::runtime_error("cannot load the certificate " + m_tls->certFile + " and key " +
                                     m_tls->keyFile);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // Ends idle connections after 2 seconds, which frees the worker threads waiting on them.
    m_server->set_keep_alive_timeout(2);
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
}

// Destroying a thread that is still joinable would end the program, so the accept loop is stopped
// and joined first.
UpdateServer::~UpdateServer() {
    Stop();
}

// Port 0 lets the system pick a free one, and the answer is the port really bound. Binding happens
// on the caller's thread, so a taken port throws here and no thread is started.
int UpdateServer::Start(const std::string& host, int port) {
    if (port == 0) {
        m_port = m_server->bind_to_any_port(host);
    } else {
        m_port = m_server->bind_to_port(host, port) ? port : -1;
    }
    if (m_port <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the accept loop runs would be missed, and the loop would then never end.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// Blocks until the server stops. onBound runs after the bind and before the loop, so it is where a
// caller that passed port 0 learns the port.
int UpdateServer::Listen(const std::string& host, int port, const std::function<void(int)>& onBound) {
    if (port == 0) {
        m_port = m_server->bind_to_any_port(host);
    } else {
        m_port = m_server->bind_to_port(host, port) ? port : -1;
    }
    if (m_port <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    if (onBound) onBound(m_port);
    return m_server->listen_after_bind() ? 0 : 1;
}

// May be called again, as the destructor does: after the first join the thread is no longer
// joinable. It must not run on one of the server's own threads, since the join would wait for
// itself.
void UpdateServer::Stop() {
    m_stopping = true;  // a paused body gives up, so the server's threads can end
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

// Names the loopback address whatever host was bound, and has a usable port once Start or Listen
// has bound one.
std::string UpdateServer::baseUrl() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/";
}

// bytes counts what one answer has sent, not a place in the file, and times is how many coming
// answers are cut. An empty path matches every file; a new call replaces the earlier setting.
void UpdateServer::DropAfter(std::int64_t bytes, int times, const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_dropAfter = bytes;
    m_dropTimes = times;
    m_dropPath = path;
}

// Each call adds one entry and each entry spoils one answer, so naming a path twice spoils its
// next two.
void UpdateServer::CorruptOnce(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_corrupt.push_back(path);
}

void UpdateServer::PauseAt(const std::string& path, std::int64_t offset) {
    std::lock_guard lock(m_mutex);
    m_pausePath = path;
    m_pauseAt = offset;
}

void UpdateServer::Resume() {
    // The path stays set, but a negative offset stops nothing. A paused body polls this value and
    // goes on within a few milliseconds.
    m_pauseAt = -1;
}

// Hands out a copy, so the caller can walk it while server threads add further requests.
std::vector<UpdateServer::Request> UpdateServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void UpdateServer::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void UpdateServer::Record(const std::string& path, const std::string& range, int status) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back({path, range, status});
}

void UpdateServer::Handle(const httplib::Request& req, httplib::Response& res) {
    // The header's text is kept for the log, because the parsed ranges may be cleared below.
    const std::string range = req.get_header_value("Range");
    if (const int delay = m_headerDelayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The library applies the request's ranges to whatever answer is built; an answer that is not a
    // partial one must not be cut. The request object is the server's own, not a constant.
    auto& ranges = const_cast<httplib::Request&>(req).ranges;

    const auto file = m_notFound ? std::nullopt : Resolve(m_root, req.path);
    if (!file) {
        ranges.clear();
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        Record(req.path, range, 404);
        return;
    }
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(*file, ec));
    auto open = std::make_shared<OpenFile>();
    open->fd = ec ? -1 : ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    if (open->fd < 0) {
        ranges.clear();
        res.status = 500;
        res.set_content("cannot read the file\n", "text/plain");
        Record(req.path, range, 500);
        return;
    }
    // A request for several ranges gets the whole file with status 200, as if it had asked for
    // none.
    if (m_ignoreRange || ranges.size() > 1) ranges.clear();
    if (ranges.size() == 1) {
        // A first of -1 means the last N bytes, and a last of -1 means up to the end. For 1000
        // bytes, "999-" and "-500" can be served, while "1000-", "5-4" and "-0" get 416. An empty
        // file cannot satisfy a range.
        const auto [first, last] = ranges.front();
        const bool unsatisfiable =
            first >= 0 ? first >= size || (last >= 0 && last < first) : last <= 0 || size == 0;
        if (unsatisfiable) {
            ranges.clear();
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("range not satisfiable\n", "text/plain");
            Record(req.path, range, 416);
            return;
        }
    }
    res.status = ranges.empty() ? 200 : 206;
    res.set_header("Accept-Ranges", "bytes");

    // The faults are claimed once per request, under the lock, and copied into the provider, so
    // two answers running at once cannot both use up the same one.
    std::int64_t dropAfter = -1;
    bool corrupt = false, pausable = false;
    {
        std::lock_guard lock(m_mutex);
        pausable = !m_pausePath.empty() && m_pausePath == req.path;
        if (m_dropTimes > 0 && (m_dropPath.empty() || m_dropPath == req.path)) {
            dropAfter = m_dropAfter;
            --m_dropTimes;
        }
        auto it = std::find(m_corrupt.begin(), m_corrupt.end(), req.path);
        if (it != m_corrupt.end()) {
            corrupt = true;
            m_corrupt.erase(it);
        }
    }
    // Logged before the body is sent, so an answer that is cut later still shows 200 or 206.
    Record(req.path, range, res.status);

    // Counts the bytes of this answer across the provider's calls. It differs from offset, which
    // is a place in the file and starts above 0 for a range.
    auto sent = std::make_shared<std::int64_t>(0);
    res.set_content_provider(
        static_cast<std::size_t>(size), ContentTypeOf(*file),
        [this, open, sent, dropAfter, corrupt, pausable](std::size_t offset, std::size_t length,
                                                         httplib::DataSink& sink) {
            const int delay = m_chunkDelayMs.load();
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            const auto piece = static_cast<std::size_t>(delay > 0 ? m_chunkBytes.load() : 64 * 1024);
            std::vector<char> buffer(std::min<std::size_t>(length, piece));
            std::size_t want = buffer.size();
            if (pausable) {
                const auto at = static_cast<std::int64_t>(offset);
                // The pause is read anew each round, so Resume or Stop ends the wait.
                for (std::int64_t pause = m_pauseAt; pause >= 0 && at >= pause; pause = m_pauseAt) {
                    if (m_stopping) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                // Shortens the piece to end exactly at the pause: with a pause at 100000 and
                // offset 65536, 34464 bytes go out and the next call waits.
                if (const std::int64_t pause = m_pauseAt; pause > at)
                    want = std::min<std::size_t>(want, static_cast<std::size_t>(pause - at));
            }
            bool last = false;
            // With dropAfter 100000, the first piece of 65536 goes out whole, the second is cut to
            // 34464 and is the last. With 0, the client gets the headers and no body.
            if (dropAfter >= 0 && *sent + static_cast<std::int64_t>(want) >= dropAfter) {
                want = static_cast<std::size_t>(std::max<std::int64_t>(0, dropAfter - *sent));
                last = true;
            }
            const ssize_t n = want ? ::pread(open->fd, buffer.data(), want, static_cast<off_t>(offset)) : 0;
            if (n < 0) return false;
            // Spoils the first byte of the answer, which for a range is not the first of the file.
            // The length stays right, so just a check of the content can notice.
            if (corrupt && *sent == 0 && n > 0) buffer[0] = static_cast<char>(buffer[0] ^ 0x5a);
            if (n > 0 && !sink.write(buffer.data(), static_cast<std::size_t>(n))) return false;
            *sent += n;
            if (last) return false;  // closes the connection before the body is complete
            // The file has become shorter than the announced size; going on would ask for the same
            // bytes again without end.
            if (n == 0) return false;
            return true;
        });
}

}  // namespace Hollin
