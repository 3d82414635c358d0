#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Listeners.h"

namespace Engine {

class Object;

// The kinds of log message, in the engine's usual order.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

// (condition, stackTrace, type): condition is the message text; stackTrace is filled for errors,
// assertions and exceptions and empty otherwise.
using LogCallback = std::function<void(const std::string&, const std::string&, LogType)>;

// The engine's log. Every message goes to the console (standard error, unless switched off), to the
// any-thread listeners, and, when logged on the main thread, to the main-thread listeners.
// A message logged from inside a listener reaches the console only, so listeners never re-enter.
class Debug {
public:
    static void Log(std::string_view message, const Object* context = nullptr);
    static void LogWarning(std::string_view message, const Object* context = nullptr);
    static void LogError(std::string_view message, const Object* context = nullptr);
    static void LogException(const std::exception& e, const Object* context = nullptr);
    static void LogException(std::exception_ptr e, const Object* context = nullptr);
    // A message of any type with an explicit stack trace (empty: taken here for error types).
    static void LogMessage(LogType type, std::string_view message, std::string_view stackTrace = {});

    // The current call stack as text, one frame per line, innermost first.
    static std::string StackTrace(int skipFrames = 0);

    // Standard-error output of every message; on by default.
    static void SetConsoleOutput(bool enabled);

    static ListenerId AddMainThreadListener(LogCallback callback);
    static void RemoveMainThreadListener(ListenerId id);
    static ListenerId AddAnyThreadListener(LogCallback callback);
    static void RemoveAnyThreadListener(ListenerId id);
};

}  // namespace Engine
