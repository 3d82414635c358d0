/*
 * Captures engine log messages into a per-run file and thins out repeated errors. Init picks the
 * file and subscribes OnLogCallBack, which adds each message to the pending text and tries to
 * append all of it; after a failed write the text waits, trimmed to a cap, for the next message.
 * Separately, AdmitRepeatable asks the limiter that a Scope installed on the current thread, and
 * Admit and Flush turn the counted repeats into summary warnings. The capture state has no lock,
 * while the limiter guards its map with a mutex.
 */
#include "runtime/GameLogger.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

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
    // Built on first use, so code that runs during static initialisation can reach it too.
    static LoggerState state;
    return state;
}

// Appends text to the file in one open/write/close; false with errno set when any step fails.
bool AppendToFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    size_t written = std::fwrite(text.data(), 1, text.size(), f);
    // fclose may change errno even when it succeeds, so the value left by fwrite is kept and put
    // back for the caller's message.
    int saved = errno;
    bool ok = written == text.size();
    // Buffered bytes may reach the disk only here, so a failing close counts as a failed write.
    if (std::fclose(f) != 0) {
        ok = false;
    } else {
        errno = saved;
    }
    return ok;
}

// Made on demand and not stored in logStr, so the notice itself is neither trimmed nor counted as
// dropped.
std::string DroppedLine(std::size_t dropped) {
    if (dropped == 0) return {};
    return fmt::format("[log] {} bytes dropped: the log file could not be written\n", dropped);
}

// Keeps the newest s.cap bytes of the pending text, from the start of a line where one starts in
// them. Done after a failed write only, so a good write loses nothing.
void TrimPending(LoggerState& s) {
    if (s.logStr.size() <= s.cap) return;
    std::size_t cut = s.logStr.size() - s.cap;
    // Searching from cut - 1 (cut is at least 1 here) keeps a cut that already falls at a line
    // start. With "aaaa\nbbb\ncc\n" and a cap of 6, cut is 6, the next line end is at 8, and cut
    // moves to 9, leaving "cc\n". If the only line end found is the final one, cut stays in
    // mid-line rather than dropping everything.
    std::size_t lineEnd = s.logStr.find('\n', cut - 1);
    if (lineEnd != std::string::npos && lineEnd + 1 < s.logStr.size()) cut = lineEnd + 1;
    s.logStr.erase(0, cut);
    s.dropped += cut;
}

}  // namespace

std::string GameLogger::FmtColor(std::string_view, std::string text) {
    return text;
}

// Gives the stamp alone; Init adds "output_" and ".txt". 5 March 2024, 15:04:09 becomes
// 20240305030409.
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
    // Not fatal: the path is still set below, and messages that cannot be written stay pending.
    if (ec) {
        std::fprintf(stderr, "GameLogger: cannot create the log folder %s: %s\n", folder.c_str(),
                     ec.message().c_str());
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    s.logFileSavePath = fmt::format("{0}/output_{1}.txt", folder, FileNameFor(local));
    s.reportedFailure = false;
    // A second Init switches to a new file but keeps the one subscription, so messages are not
    // captured twice.
    if (!s.subscription)
        s.subscription = Engine::Application::AddLogMessageReceived(&GameLogger::OnLogCallBack);
}

// Pending text is discarded, not written. The path stays set, so logFileSavePath() still names the
// run's file.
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
    // Without a path, before the first Init, text just collects up to the cap.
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

// ---- repeated errors --------------------------------------------------------------------------

namespace {

// One pointer per thread: a Scope affects only the thread that created it.
thread_local GameLogger::RepeatLimiter* t_currentLimiter = nullptr;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

GameLogger::RepeatLimiter::RepeatLimiter(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&SteadySeconds)) {}

std::string GameLogger::RepeatLimiter::KindOf(std::string_view message) {
    std::string kind;
    kind.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        // The cast matters: isdigit is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        if (std::isdigit(static_cast<unsigned char>(message[i]))) {
            kind += '#';
            while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i])))
                ++i;
        } else {
            kind += message[i++];
        }
    }
    return kind;
}

// For one kind arriving at 0.0, 0.3, 0.6 and 1.2 seconds, the first is admitted and the next two
// are counted; the last closes the window, writes "... and 2 more", and is admitted as the first
// of a new one.
bool GameLogger::RepeatLimiter::Admit(std::string_view message) {
    std::string key = KindOf(message);
    const double now = m_clock();
    std::int64_t summary = 0;
    bool admit = false;
    {
        std::lock_guard guard(m_lock);
        auto it = m_kinds.find(key);
        // A known kind keeps its own entry even when the map is full. A new one joins the shared
        // entry, so its first text may be counted instead of logged, and the map stays within
        // kMaxKinds + 1 entries.
        if (it == m_kinds.end() && m_kinds.size() >= kMaxKinds) {
            key.clear();  // the shared entry of every kind past the limit
            it = m_kinds.find(key);
        }
        if (it != m_kinds.end() && now - it->second.start >= kWindowSeconds) {
            summary = it->second.more;
            m_kinds.erase(it);
            it = m_kinds.end();
        }
        if (it == m_kinds.end()) {
            m_kinds.emplace(std::move(key), Kind{now, 0});
            admit = true;
        } else {
            ++it->second.more;
        }
    }
    // Outside the lock: the log's listeners may log again.
    Summarise(summary);
    return admit;
}

void GameLogger::RepeatLimiter::Flush() {
    const double now = m_clock();
    // Counts are collected under the lock and logged after it: m_lock is not recursive, so a
    // listener that came back into Admit on this thread would otherwise block on it.
    std::vector<std::int64_t> summaries;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_kinds.begin(); it != m_kinds.end();) {
            if (now - it->second.start < kWindowSeconds) {
                ++it;
                continue;
            }
            // A kind seen just once in its window is forgotten without a summary.
            if (it->second.more > 0) summaries.push_back(it->second.more);
            it = m_kinds.erase(it);
        }
    }
    for (std::int64_t more : summaries)
        Summarise(more);
}

std::int64_t GameLogger::RepeatLimiter::pending() const {
    std::lock_guard guard(m_lock);
    std::int64_t total = 0;
    for (const auto& [key, kind] : m_kinds)
        total += kind.more;
    return total;
}

void GameLogger::RepeatLimiter::Summarise(std::int64_t more) {
    // A warning: the first of them was logged whole, stack trace included; the count needs none.
    if (more > 0 && s_errorLogEnable)
        Engine::Debug::LogWarning(fmt::format("... and {0} more like it in the last second", more));
}

// Scopes nest: each remembers the limiter it replaced and its destructor restores it. They must
// therefore end in reverse order, on the thread that made them, and the limiter must outlive its
// scope.
GameLogger::RepeatLimiter::Scope::Scope(RepeatLimiter& limiter) : m_previous(t_currentLimiter) {
    t_currentLimiter = &limiter;
}

GameLogger::RepeatLimiter::Scope::~Scope() {
    t_currentLimiter = m_previous;
}

GameLogger::RepeatLimiter* GameLogger::RepeatLimiter::Current() {
    return t_currentLimiter;
}

bool GameLogger::AdmitRepeatable(std::string_view message) {
    RepeatLimiter* limiter = t_currentLimiter;
    return !limiter || limiter->Admit(message);
}
