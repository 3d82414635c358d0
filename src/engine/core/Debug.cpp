/*
 * Turns log calls into console lines and listener calls. The public log functions build the
 * message text, add a stack trace for the error kinds, and pass both to Dispatch, which writes the
 * console first and then runs the listeners. The listener lists, the console switch and the
 * console mutex sit in one hub shared by every thread, while the dispatch depth is kept per
 * thread.
 */
#include "engine/core/Debug.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "engine/core/EnumNames.h"
#include "engine/core/Errors.h"
#include "engine/core/MainThread.h"

namespace Engine {

namespace {

struct LogHub {
    Listeners<void(const std::string&, const std::string&, LogType)> mainThread;
    Listeners<void(const std::string&, const std::string&, LogType)> anyThread;
    std::atomic<bool> console{true};
    std::mutex consoleMutex;
};

// Built on first use, so a log call made during another file's static initialization still finds a
// constructed hub.
LogHub& Hub() {
    static LogHub hub;
    return hub;
}

constexpr EnumName<LogType> kLogTypeNames[] = {
    {LogType::Error, "Error"}, {LogType::Assert, "Assert"},       {LogType::Warning, "Warning"},
    {LogType::Log, "Log"},     {LogType::Exception, "Exception"},
};

// What a console line starts with; plain messages have no prefix.
constexpr EnumName<LogType> kConsolePrefixes[] = {
    {LogType::Warning, "warning: "},
    {LogType::Error, "error: "},
    {LogType::Assert, "assert: "},
    {LogType::Exception, "exception: "},
};

// Depth of log dispatch on this thread; a message logged by a listener is not dispatched again.
thread_local int t_dispatchDepth = 0;

std::string Demangle(const char* name) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence free as the deleter. A name it cannot
    // demangle, such as a plain C function's, gives a non-zero status and is returned unchanged.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

bool NeedsTrace(LogType type) {
    return type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
}

// A warning "low" becomes "warning: low" and a newline. The trace is printed for exceptions only;
// errors and assertions pass theirs to listeners without showing it here.
void WriteConsole(LogType type, const std::string& message, const std::string& trace) {
    LogHub& hub = Hub();
    // Relaxed order is enough because the switch guards no other data.
    if (!hub.console.load(std::memory_order_relaxed)) return;
    std::string line = NameOf(kConsolePrefixes, type, "");
    line += message;
    line += '\n';
    if (type == LogType::Exception && !trace.empty()) {
        line += trace;
        if (line.back() != '\n') line += '\n';
    }
    // The line is complete before the lock is taken, so one write puts it out whole and lines from
    // different threads do not mix.
    std::lock_guard lock(hub.consoleMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Dispatch(LogType type, std::string message, std::string trace) {
    WriteConsole(type, message, trace);
    // Comes after the console write, so a message logged by a listener is still printed. Other
    // threads have their own depth and dispatch as usual.
    if (t_dispatchDepth > 0) return;
    ++t_dispatchDepth;
    LogHub& hub = Hub();
    // A listener that throws must not take the logging caller down with it.
    try {
        hub.anyThread.Invoke(message, trace, type);
        if (MainThread::IsCurrent()) hub.mainThread.Invoke(message, trace, type);
    } catch (const std::exception& e) {
        // Goes straight to the console, so reporting a failed listener does not call listeners
        // again.
        WriteConsole(LogType::Error, std::string("log listener failed: ") + e.what(), {});
    } catch (...) {
        WriteConsole(LogType::Error, "log listener failed", {});
    }
    --t_dispatchDepth;
}

}  // namespace

const char* LogTypeName(LogType type) {
    return NameOf(kLogTypeNames, type, "Log");
}

void Debug::Log(std::string_view message, const Object*) {
    Dispatch(LogType::Log, std::string(message), {});
}

void Debug::LogWarning(std::string_view message, const Object*) {
    Dispatch(LogType::Warning, std::string(message), {});
}

void Debug::LogError(std::string_view message, const Object*) {
    Dispatch(LogType::Error, std::string(message), StackTrace(1));
}

void Debug::LogException(const std::exception& e, const Object*) {
    // typeid looks through the reference to the dynamic type, so a std::runtime_error passed as
    // std::exception is logged as "std::runtime_error: text".
    std::string text = Demangle(typeid(e).name()) + ": " + e.what();
    if (auto* traced = dynamic_cast<const TracedError*>(&e)) {
        Dispatch(LogType::Exception, std::move(text), traced->stackTrace());
    } else {
        Dispatch(LogType::Exception, std::move(text), StackTrace(1));
    }
}

void Debug::LogException(std::exception_ptr e, const Object* context) {
    if (!e) return;
    try {
        // Rethrowing is how the object behind an exception_ptr is reached. Standard exceptions
        // continue in the overload above; anything else has no text to read.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex, context);
    } catch (...) {
        Dispatch(LogType::Exception, "unknown exception", StackTrace(1));
    }
}

void Debug::LogMessage(LogType type, std::string_view message, std::string_view stackTrace) {
    std::string trace(stackTrace);
    if (trace.empty() && NeedsTrace(type)) trace = StackTrace(1);
    Dispatch(type, std::string(message), std::move(trace));
}

// Frame 0 is this function, so the loop starts at 1 plus the skipped frames. LogError passes 1,
// which starts at frame 2 and leaves LogError itself out of its trace. Frames beyond the 48
// innermost are not recorded.
std::string Debug::StackTrace(int skipFrames) {
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    std::string out;
    for (int i = 1 + skipFrames; i < count; ++i) {
        Dl_info info{};
        out += "  at ";
        // A frame can have a known module but no symbol name; it is then printed as an address,
        // still followed by the module. If the lookup fails, info stays zeroed and the module is
        // left out.
        if (dladdr(frames[i], &info) && info.dli_sname) {
            out += Demangle(info.dli_sname);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", frames[i]);
            out += buf;
        }
        if (info.dli_fname) {
            // Only the file name is kept: "/usr/lib/libx.so" is shown as "(libx.so)".
            const char* slash = std::strrchr(info.dli_fname, '/');
            out += " (";
            out += slash ? slash + 1 : info.dli_fname;
            out += ')';
        }
        out += '\n';
    }
    return out;
}

void Debug::SetConsoleOutput(bool enabled) {
    Hub().console.store(enabled, std::memory_order_relaxed);
}

ListenerId Debug::AddMainThreadListener(LogCallback callback) {
    return Hub().mainThread.Add(std::move(callback));
}
void Debug::RemoveMainThreadListener(ListenerId id) {
    Hub().mainThread.Remove(id);
}
ListenerId Debug::AddAnyThreadListener(LogCallback callback) {
    return Hub().anyThread.Add(std::move(callback));
}
void Debug::RemoveAnyThreadListener(ListenerId id) {
    Hub().anyThread.Remove(id);
}

}  // namespace Engine
