#pragma once

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "engine/core/Debug.h"

namespace Engine {
class Object;
}

// The logging front every part of the shell uses: three level switches over the engine's log, and a
// per-run log file (see Init) that receives every message logged on the main thread.
class GameLogger {
public:
    // Collapses a flood of one kind of error, as bad input repeated once per message makes: the first
    // of a kind is logged as usual, the others within the following second are only counted, and when
    // that second is over one warning sums them up: "... and N more like it in the last second".
    // Two texts are of one kind when they differ only in their numbers ("not contain session: 5" and
    // "not contain session: 6").
    class RepeatLimiter {
    public:
        // Seconds, from any origin; the steady clock when not given.
        using Clock = std::function<double()>;
        static constexpr double kWindowSeconds = 1.0;
        // Kinds followed at once; the texts of further kinds are counted together as one more.
        static constexpr std::size_t kMaxKinds = 256;

        explicit RepeatLimiter(Clock clock = {});

        // True: log this message now. False: it was counted towards the summary of its kind.
        bool Admit(std::string_view message);
        // Writes the summary of every kind whose second is over (called once per frame).
        void Flush();
        // Messages counted and not yet summed up (tests).
        std::int64_t pending() const;

        // While a scope lives, LogRepeatableError on this thread goes through its limiter.
        class Scope {
        public:
            explicit Scope(RepeatLimiter& limiter);
            ~Scope();
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;

        private:
            RepeatLimiter* m_previous;
        };
        static RepeatLimiter* Current();

        // The text with every run of digits replaced by '#'.
        static std::string KindOf(std::string_view message);

    private:
        struct Kind {
            double start = 0;
            std::int64_t more = 0;
        };
        void Summarise(std::int64_t more);

        Clock m_clock;
        mutable std::mutex m_lock;
        std::unordered_map<std::string, Kind> m_kinds;
    };

    static inline std::atomic<bool> s_debugLogEnable{true};
    static inline std::atomic<bool> s_warningLogEnable{true};
    static inline std::atomic<bool> s_errorLogEnable{true};

    template <class T>
    static void Log(const T& message, const Engine::Object* context = nullptr) {
        if (s_debugLogEnable) Engine::Debug::Log(ToText(message), context);
    }
    template <class T>
    static void LogGreen(const T& message, const Engine::Object* context = nullptr) {
        LogWithColor(message, "#00ff00", context);
    }
    template <class T>
    static void LogRed(const T& message, const Engine::Object* context = nullptr) {
        LogWithColor(message, "red", context);
    }
    template <class T>
    static void LogYellow(const T& message, const Engine::Object* context = nullptr) {
        LogWithColor(message, "yellow", context);
    }
    template <class T>
    static void LogCyan(const T& message, const Engine::Object* context = nullptr) {
        LogWithColor(message, "#00ffff", context);
    }
    template <class T>
    static void LogWithColor(const T& message, std::string_view color,
                             const Engine::Object* context = nullptr) {
        if (s_debugLogEnable) Engine::Debug::Log(FmtColor(color, ToText(message)), context);
    }

    // "{0}"-style composite formatting, checked when the call is compiled.
    template <class... Args>
    static void LogFormat(fmt::format_string<Args...> format, Args&&... args) {
        if (s_debugLogEnable) Engine::Debug::Log(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void LogFormatWithColor(fmt::format_string<Args...> format, std::string_view color,
                                   Args&&... args) {
        if (s_debugLogEnable)
            Engine::Debug::Log(FmtColor(color, fmt::format(format, std::forward<Args>(args)...)));
    }

    template <class T>
    static void LogWarning(const T& message, const Engine::Object* context = nullptr) {
        if (s_warningLogEnable) Engine::Debug::LogWarning(ToText(message), context);
    }
    template <class T>
    static void LogError(const T& message, const Engine::Object* context = nullptr) {
        if (s_errorLogEnable) Engine::Debug::LogError(ToText(message), context);
    }
    // An error that bad input from outside can repeat once per message (an unknown session, a frame
    // that does not decode): limited by the RepeatLimiter installed on this thread, if any.
    template <class T>
    static void LogRepeatableError(const T& message) {
        if (!s_errorLogEnable) return;
        std::string text = ToText(message);
        if (AdmitRepeatable(text)) Engine::Debug::LogError(text);
    }
    // True when no limiter is installed on this thread or it lets the message through.
    static bool AdmitRepeatable(std::string_view message);

    // Logs errorMsg as an error when condition is false; answers condition either way.
    template <class T>
    static bool Assert(bool condition, const T& errorMsg) {
        if (!condition) LogError(errorMsg);
        return condition;
    }

    // Colour tags do not reach the log: the text comes back unchanged.
    static std::string FmtColor(std::string_view color, std::string text);

    // Creates the log folder, chooses this run's file and starts capturing main-thread messages.
    static void Init();
    // Stops capturing (an orderly shutdown, and tests).
    static void Shutdown();
    // The capture: appends one entry for the message to this run's file.
    static void OnLogCallBack(const std::string& condition, const std::string& stackTrace,
                              Engine::LogType type);

    static const std::string& logFileSavePath();
    // Text captured but not yet written (kept after a failed write, written with the next message).
    // While the file cannot be written only the newest kPendingTextCap bytes are kept, in whole lines
    // where it can, after a line telling how many bytes were dropped.
    static std::string pendingText();
    static constexpr std::size_t kPendingTextCap = 1 << 20;
    // Tests use a small cap; Init does not reset it.
    static void SetPendingTextCapForTests(std::size_t bytes);

    // The name of a run's file for a start at the given local time: output_yyyyMMddhhmmss.txt,
    // with the hour on the 12-hour clock.
    static std::string FileNameFor(const std::tm& localTime);

    // Any value with a text form: strings as they are, formattable and streamable values as they print.
    template <class T>
    static std::string ToText(const T& value) {
        if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(value));
        } else if constexpr (fmt::is_formattable<T>::value) {
            return fmt::format("{}", value);
        } else {
            std::ostringstream out;
            out << value;
            return out.str();
        }
    }
};
