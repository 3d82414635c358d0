#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// The base of the project's own exceptions: a catch of Error takes every failure the engine, the
// shell and its tools raise themselves. what() is the message alone, as a person reads it; component()
// names the part that failed ("http", "sproto", "hollin-pack"), for code that sorts failures.
class Error : public std::runtime_error {
public:
    Error(std::string component, const std::string& message)
        : std::runtime_error(message), m_component(std::move(component)) {}
    const std::string& component() const { return m_component; }

private:
    std::string m_component;
};

// Raised when the program cannot start (unreadable settings, a data folder that cannot be made).
// The message is one line meant for the person who started the program.
class StartupError : public Error {
public:
    explicit StartupError(const std::string& message) : Error("startup", message) {}

protected:
    StartupError(std::string component, const std::string& message) : Error(std::move(component), message) {}
};

// Raised when code uses an engine object through a handle after the object was destroyed.
class MissingReferenceError : public Error {
public:
    explicit MissingReferenceError(const std::string& message) : Error("core", message) {}
};

// An exception that carries the stack-trace text of where it was raised (a script error, say).
// The engine's log prints this trace instead of the trace of the place that caught it.
class TracedError : public Error {
public:
    TracedError(const std::string& message, std::string trace, std::string component = "script")
        : Error(std::move(component), message), m_trace(std::move(trace)) {}
    const std::string& stackTrace() const { return m_trace; }

private:
    std::string m_trace;
};

}  // namespace Engine
