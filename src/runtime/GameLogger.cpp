#include "runtime/GameLogger.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "engine/core/Application.h"

namespace {

struct LoggerState {
    std::string logStr;
    std::size_t dropped = 0;  // bytes cut from the front of logStr since the last good write
    std::size_t cap = GameLogger::kPendingTextCap;
    std::string logFileSavePath;
    std::optional<Engine::ListenerId> subscription;
    bool reportedFailure = false;
};

LoggerState& State() {
    static LoggerState state;
    return state;
}

// Appends text to the file in one open/write/close; false with errno set when any step fails.
bool AppendToFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    size_t written = std::fwrite(text.data(), 1, text.size(), f);
    int saved = errno;
    bool ok = written == text.size();
    if (std::fclose(f) != 0) {
        ok = false;
    } else {
        errno = saved;
    }
    return ok;
}

std::string DroppedLine(std::size_t dropped) {
    if (dropped == 0) return {};
    return fmt::format("[log] {} bytes dropped: the log file could not be written\n", dropped);
}

// Keeps the newest s.cap bytes of the pending text, from the start of a line where one starts in
// them. Done after a failed write only, so a good write loses nothing.
void TrimPending(LoggerState& s) {
    if (s.logStr.size() <= s.cap) return;
    std::size_t cut = s.logStr.size() - s.cap;
    std::size_t lineEnd = s.logStr.find('\n', cut - 1);
    if (lineEnd != std::string::npos && lineEnd + 1 < s.logStr.size()) cut = lineEnd + 1;
    s.logStr.erase(0, cut);
    s.dropped += cut;
}

}  // namespace

std::string GameLogger::FmtColor(std::string_view, std::string text) {
    return text;
}

std::string GameLogger::FileNameFor(const std::tm& localTime) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%I%M%S", &localTime);
    return stamp;
}

void GameLogger::Init() {
    LoggerState& s = State();
    std::string folder = fmt::format("{0}/gamelog/", Engine::Application::persistentDataPath());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "GameLogger: cannot create the log folder %s: %s\n", folder.c_str(),
                     ec.message().c_str());
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    s.logFileSavePath = fmt::format("{0}/output_{1}.txt", folder, FileNameFor(local));
    s.reportedFailure = false;
    if (!s.subscription)
        s.subscription = Engine::Application::AddLogMessageReceived(&GameLogger::OnLogCallBack);
}

void GameLogger::Shutdown() {
    LoggerState& s = State();
    if (s.subscription) Engine::Application::RemoveLogMessageReceived(*s.subscription);
    s.subscription.reset();
    s.logStr.clear();
    s.dropped = 0;
}

void GameLogger::OnLogCallBack(const std::string& condition, const std::string& stackTrace,
                               Engine::LogType type) {
    LoggerState& s = State();
    s.logStr += condition;
    s.logStr += '\n';
    if (type == Engine::LogType::Error || type == Engine::LogType::Exception) {
        s.logStr += stackTrace;
        s.logStr += '\n';
    }
    if (s.logFileSavePath.empty()) return TrimPending(s);
    // Opening for append creates a missing file, so the create-then-append of the entry is one step.
    if (AppendToFile(s.logFileSavePath, DroppedLine(s.dropped) + s.logStr + '\n')) {
        s.logStr.clear();
        s.dropped = 0;
        s.reportedFailure = false;
        return;
    }
    // Reported on standard error, once per run of failures: a report through the log would come
    // straight back into this capture.
    if (!s.reportedFailure) {
        std::fprintf(stderr, "GameLogger: cannot write %s: %s\n", s.logFileSavePath.c_str(),
                     std::strerror(errno));
        s.reportedFailure = true;
    }
    TrimPending(s);
}

const std::string& GameLogger::logFileSavePath() {
    return State().logFileSavePath;
}
std::string GameLogger::pendingText() {
    const LoggerState& s = State();
    return DroppedLine(s.dropped) + s.logStr;
}

void GameLogger::SetPendingTextCapForTests(std::size_t bytes) {
    State().cap = bytes;
}
