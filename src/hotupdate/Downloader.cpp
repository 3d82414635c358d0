/*
 * Brings a pack's file up to its listed size, keeping the bytes an earlier attempt left. Start
 * settles what to keep, opens the response and hands both streams over under m_streamLock;
 * WriteLoop then reads outside that lock and writes under it, so Dispose can step in while a read
 * is blocked. The state, the byte count and the stop flag are atomics, which lets another thread
 * poll without the lock. End is set only once the file is closed, so whoever sees it may open the
 * file at once.
 */
#include "hotupdate/Downloader.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/core/EnumNames.h"
#include "engine/core/Errors.h"
#include "hotupdate/UpdatePaths.h"
#include "runtime/GameLogger.h"

namespace {

constexpr std::size_t kChunk = 4096;

constexpr Engine::EnumName<DownloadState> kStateNames[] = {
    {DownloadState::Ready, "Ready"},
    {DownloadState::Ing, "Ing"},
    {DownloadState::ConnectionError, "ConnectionError"},
    {DownloadState::DataProcessingError, "DataProcessingError"},
    {DownloadState::End, "End"},
};

// A body that goes on past the pack's listed size.
class BodyTooLong : public Engine::Error {
public:
    explicit BodyTooLong(const std::string& message) : Engine::Error("hotupdate", message) {}
};

using Engine::Files::FileWriter;

// Created when missing, kept when present; every write lands at the end, unbuffered, so what a
// crash keeps is what was written.
std::unique_ptr<FileWriter> OpenForAppend(const std::string& path) {
    return std::make_unique<FileWriter>(path, FileWriter::Mode::Append);
}

std::unique_ptr<FileWriter> Recreate(std::unique_ptr<FileWriter> f, const std::string& path) {
    // The writer is closed before the file is deleted, since some systems refuse to delete an open
    // file. A file already gone is no error.
    f.reset();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) throw std::runtime_error("cannot delete " + path + ": " + ec.message());
    return OpenForAppend(path);
}

std::int64_t LengthOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("cannot read the size of " + path + ": " + ec.message());
    return static_cast<std::int64_t>(size);
}

}  // namespace

const char* DownloadStateName(DownloadState state) {
    return Engine::NameOf(kStateNames, state);
}

Engine::HttpOptions& Downloader::options() {
    static Engine::HttpOptions options;
    return options;
}

Downloader::Downloader(std::shared_ptr<Engine::HttpClient> client)
    : m_client(client ? std::move(client) : Engine::NetworkHttpClient()) {}

Downloader::~Downloader() {
    // Comes before the join: it wakes a write thread that is blocked in a read, which the join
    // would otherwise wait for.
    Dispose();
    if (m_thread.joinable()) {
        // A thread cannot join itself, so when the last reference is dropped on the write thread
        // it is let go instead.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

void Downloader::Start(const PackInfo& packInfo) {
    m_buff.assign(kChunk, 0);
    m_packInfo = packInfo;
    setState(DownloadState::Ready);
    // A copy, so the Range header added below stays with this request and does not reach the
    // shared options.
    Engine::HttpOptions request = options();
    // Checked before the file is opened, so a malformed address leaves no empty pack file behind.
    Engine::CheckHttpUrl(packInfo.url);

    const std::string savePath = HotUpdatePaths::PackFile(packInfo.md5);
    m_savePath = savePath;
    GameLogger::Log("Downloader Start, savePath: " + savePath);
    std::filesystem::create_directories(HotUpdatePaths::DataFolder());
    std::unique_ptr<FileWriter> fs = OpenForAppend(savePath);
    // Opening has created a missing file, so a first download finds length 0 here and not an
    // error.
    const std::int64_t length = LengthOf(savePath);
    setCurDownloadSize(length);
    // Nothing is left to fetch, so no request is sent. Only the length is compared; whether the
    // contents are right is for the caller to check.
    if (length == packInfo.size) {
        fs.reset();
        setState(DownloadState::End);
        Dispose();
        return;
    }
    // More bytes than listed cannot be the beginning of this pack, so the download starts over
    // from nothing.
    if (length > packInfo.size) {
        setCurDownloadSize(0);
        fs = Recreate(std::move(fs), savePath);
    } else if (length >= 1) {
        GameLogger::Log("检测到上次文件下载未结束，断点续传，上次已下载大小: " + std::to_string(length));
        // Offsets count from 0: with 8192 bytes on disk, "bytes=8192-" asks for the first byte
        // that is missing.
        request.headers.push_back("Range: bytes=" + std::to_string(length) + "-");
    }

    std::shared_ptr<Engine::HttpStream> ns;
    try {
        ns = m_client->Open(packInfo.url, request);
    } catch (const Engine::HttpError& e) {
        // The local writer closes on return and the file keeps its bytes, so a later attempt can
        // go on from them.
        GameLogger::LogError(std::string("Downloader: ") + e.what());
        setState(DownloadState::ConnectionError);
        return;
    }
    GameLogger::Log("response.StatusCode: " + Engine::HttpStatusName(ns->status()));
    // 206 is the answer that continues at the requested offset. A 200 brings the body from byte 0,
    // and appending that to the kept bytes would store the beginning twice.
    if (ns->status() != 206) {
        setCurDownloadSize(0);
        try {
            fs = Recreate(std::move(fs), savePath);
        } catch (...) {
            ns->Abort();
            throw;
        }
    }
    {
        // Both streams are in place before the thread starts, because WriteLoop picks up m_ns
        // once, at its beginning.
        std::lock_guard lock(m_streamLock);
        m_fs = std::move(fs);
        m_ns = std::move(ns);
    }
    if (!m_thread.joinable()) {
        m_stopThread = false;
        m_thread = std::thread([this] { WriteLoop(); });
    }
}

void Downloader::WriteChunk(const unsigned char* data, std::size_t size) {
    // Held for one chunk at a time, so Dispose closes the file between two writes and not during
    // one.
    std::lock_guard lock(m_streamLock);
    if (!m_fs) throw std::runtime_error("the pack file was closed");  // disposed under the thread
    m_fs->Write(data, size);
}

void Downloader::WriteLoop() {
    setState(DownloadState::Ing);
    if (m_stopThread) return;
    std::shared_ptr<Engine::HttpStream> ns;
    {
        std::lock_guard lock(m_streamLock);
        ns = m_ns;
    }
    unsigned char* buffer = m_buff.data();
    while (!m_stopThread) {
        try {
            if (!ns) throw std::runtime_error("the response stream was closed");
            // Read without the lock: Dispose needs the lock to reach the stream it has to abort.
            const std::size_t n = ns->Read(buffer, kChunk);
            if (n == 0) {
                m_stopThread = true;
                // Stays false if Dispose took the file first or if closing it failed; the attempt
                // then ends as DataProcessingError and not as End.
                bool closed = false;
                {
                    std::lock_guard lock(m_streamLock);
                    if (m_fs) {
                        try {
                            m_fs->Close();
                            closed = true;
                        } catch (const std::exception& e) {
                            GameLogger::LogError(std::string("Downloader: ") + e.what());
                        }
                    }
                    m_fs.reset();
                }
                Dispose();
                // The file is complete and closed before the main thread can see the end.
                setState(closed ? DownloadState::End : DownloadState::DataProcessingError);
                return;
            }
            // Checked before the write. With 10000 bytes listed and 8192 present, a chunk of 1808
            // is accepted and one of 1809 throws with none of it written.
            if (m_curDownloadSize.load(std::memory_order_acquire) + static_cast<std::int64_t>(n) >
                m_packInfo.size) {
                throw BodyTooLong("the body of " + m_packInfo.url + " is longer than the listed " +
                                  std::to_string(m_packInfo.size) + " bytes");
            }
            WriteChunk(buffer, n);
            // Raised after the write, so a poller does not see bytes counted that are not yet
            // written.
            m_curDownloadSize.fetch_add(static_cast<std::int64_t>(n), std::memory_order_acq_rel);
            std::this_thread::yield();
        } catch (const BodyTooLong& e) {
            // Not a partial copy to resume: the file goes before the main thread sees the failure.
            GameLogger::LogError(std::string("Downloader: ") + e.what());
            // Closes the file ahead of the removal and sets the stop flag, which ends the loop.
            Dispose();
            std::error_code ec;
            std::filesystem::remove(m_savePath, ec);
            if (ec) GameLogger::LogError("Downloader: cannot delete " + m_savePath + ": " + ec.message());
            setState(DownloadState::DataProcessingError);
        } catch (const std::exception& e) {
            // Once a stop was asked for, a read or write that fails is the expected outcome and is
            // not logged.
            if (!m_stopThread) GameLogger::LogError(std::string("Downloader: ") + e.what());
            setState(DownloadState::DataProcessingError);
            Dispose();
        }
    }
}

void Downloader::Dispose() {
    // Set before the abort, so the thread it wakes already finds the flag.
    m_stopThread = true;
    std::shared_ptr<Engine::HttpStream> ns;
    {
        std::lock_guard lock(m_streamLock);
        m_fs.reset();
        // Moving the stream out leaves m_ns empty, so a second call has nothing to abort. The
        // abort itself runs after the lock is released.
        ns = std::move(m_ns);
    }
    // The write thread may be inside a read: wake it; it holds its own reference to the stream.
    if (ns) ns->Abort();
}
