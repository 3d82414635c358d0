#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// Raised when the program cannot start (unreadable settings, a data folder that cannot be made).
// The message is one line meant for the person who started the program.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when code uses an engine object through a handle after the object was destroyed.
class MissingReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exception that carries the stack-trace text of where it was raised (a script error, say).
// The engine's log prints this trace instead of the trace of the place that caught it.
class TracedError : public std::runtime_error {
public:
    TracedError(const std::string& message, std::string trace)
        : std::runtime_error(message), m_trace(std::move(trace)) {}
    const std::string& stackTrace() const { return m_trace; }

private:
    std::string m_trace;
};

}  // namespace Engine
