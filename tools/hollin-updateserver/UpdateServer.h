#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Hollin {

// A development update server: serves the files under a root folder over HTTP (or HTTPS), answering
// "Range: bytes=N-" with 206 Partial Content. The fault switches let tests play a poor network or a
// careless server; each may be changed while the server runs.
class UpdateServer {
public:
    struct Tls {
        std::string certFile;
        std::string keyFile;
    };
    struct Request {
        std::string path;
        std::string range;  // the Range header as sent, empty without one
        int status = 0;
    };

    explicit UpdateServer(std::string root, std::optional<Tls> tls = std::nullopt);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Binds (port 0: one the system chooses) and serves on a thread of its own; answers the port.
    // Throws std::runtime_error when the address cannot be bound or the certificate not loaded.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    // Blocks, serving on the calling thread, until Stop.
    int Listen(const std::string& host, int port, const std::function<void(int)>& onBound);
    void Stop();
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/" (https with TLS).
    std::string baseUrl() const;
    const std::string& root() const { return m_root; }

    // Fault switches.
    void SetIgnoreRange(bool on) { m_ignoreRange = on; }  // 200 with the whole file whatever the range
    void SetNotFound(bool on) { m_notFound = on; }        // 404 for everything
    void SetHeaderDelayMs(int ms) { m_headerDelayMs = ms; }
    // Sends bodies in pieces (4096 bytes unless SetChunkBytes says otherwise) with this pause between
    // them (a slow network).
    void SetChunkDelayMs(int ms) { m_chunkDelayMs = ms; }
    // The size of those pieces: small ones stretch even a small pack over many pauses.
    void SetChunkBytes(int bytes) { m_chunkBytes = bytes > 0 ? bytes : 4096; }
    // The next `times` file answers (for `path` only, when given) close the connection after `bytes`
    // body bytes.
    void DropAfter(std::int64_t bytes, int times = 1, const std::string& path = "");
    // The next answer for `path` ("/packs/a.zip") carries one altered byte.
    void CorruptOnce(const std::string& path);
    // Bodies of `path` stop once the first `offset` bytes of the file are out, and go on after
    // Resume: a download caught at a known fraction for as long as a test looks at it.
    void PauseAt(const std::string& path, std::int64_t offset);
    void Resume();

    std::vector<Request> requests() const;
    void ClearRequests();

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    void Record(const std::string& path, const std::string& range, int status);

    std::string m_root;
    std::optional<Tls> m_tls;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    std::atomic<bool> m_ignoreRange{false};
    std::atomic<bool> m_notFound{false};
    std::atomic<int> m_headerDelayMs{0};
    std::atomic<int> m_chunkDelayMs{0};
    std::atomic<int> m_chunkBytes{4096};
    mutable std::mutex m_mutex;
    std::int64_t m_dropAfter = -1;
    int m_dropTimes = 0;
    std::string m_dropPath;
    std::vector<std::string> m_corrupt;
    std::string m_pausePath;
    std::atomic<std::int64_t> m_pauseAt{-1};
    std::atomic<bool> m_stopping{false};
    std::vector<Request> m_requests;
};

}  // namespace Hollin
