#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/fs/Files.h"
#include "engine/http/Http.h"
#include "hotupdate/UpdateInfo.h"

enum class DownloadState : std::int32_t {
    Ready = 0,
    Ing = 1,
    ConnectionError = 2,
    DataProcessingError = 3,
    End = 4,
};

const char* DownloadStateName(DownloadState state);

// Fetches one pack into <data>/<md5>, continuing a partial file with "Range: bytes=N-". Start opens
// the file and the response on the calling thread; a write thread then copies the body in 4096-byte
// chunks. The main thread polls `state` and `curDownloadSize`. One object serves one attempt.
// A body longer than the pack's listed size fails the attempt (DataProcessingError) and deletes the
// file: what comes past the listed size is never written.
class Downloader {
public:
    // Requests go through `client` (by default the network's).
    explicit Downloader(std::shared_ptr<Engine::HttpClient> client = nullptr);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Throws for failures before the request is sent (a malformed address, a target file that cannot
    // be opened or emptied); every failure to get a usable response becomes ConnectionError.
    void Start(const PackInfo& packInfo);
    // Asks the write thread to stop after the chunk in progress and closes both streams. Safe from
    // either thread, at the same time, and more than once.
    void Dispose();

    DownloadState state() const { return m_state.load(std::memory_order_acquire); }
    void setState(DownloadState s) { m_state.store(s, std::memory_order_release); }
    std::int64_t curDownloadSize() const { return m_curDownloadSize.load(std::memory_order_acquire); }
    void setCurDownloadSize(std::int64_t n) { m_curDownloadSize.store(n, std::memory_order_release); }

    // The connection's options for every download (the certificate rule, the time-outs).
    static Engine::HttpOptions& options();

private:
    void WriteLoop();
    void WriteChunk(const unsigned char* data, std::size_t size);

    std::shared_ptr<Engine::HttpClient> m_client;
    std::mutex m_streamLock;  // guards opening and closing the two streams
    std::unique_ptr<Engine::Files::FileWriter> m_fs;
    std::shared_ptr<Engine::HttpStream> m_ns;
    std::string m_savePath;
    std::vector<unsigned char> m_buff;
    PackInfo m_packInfo;
    std::atomic<DownloadState> m_state{DownloadState::Ready};
    std::atomic<std::int64_t> m_curDownloadSize{0};
    std::atomic<bool> m_stopThread{false};
    std::thread m_thread;
};
