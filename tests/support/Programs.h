// Running the project's programs from a test the way a developer runs them from a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

struct ProgramResult {
    int status = -1;     // the exit status, -1 when the program did not exit by itself
    std::string output;  // standard output and standard error together
};

// The text quoted for the shell, whatever it holds.
std::string ShellQuote(const std::string& text);

// Runs the program with the arguments and waits for it. A run still going after `timeoutSeconds`
// is killed (status -1), so a program that would never end fails the test instead of hanging it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds = 60);

// Runs body in a forked child that kills itself with SIGKILL the moment body returns, as a crash or a
// power cut right after a write would. Answers "" when the child died that way, else what happened
// (body threw, or the child ended otherwise). Close any database connection before: a connection
// carried across fork() is not safe to use.
std::string RunThenKill(const std::function<void()>& body);

// A program started in the background with both its output streams in a file; killed and reaped when
// the object goes, so a failing test leaves nothing running.
class BackgroundProgram {
public:
    using Clock = std::chrono::steady_clock;

    // args[0] is the program's path.
    BackgroundProgram(std::vector<std::string> args, std::filesystem::path out);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    std::string output() const;

    // Whether it still runs; reaps it when it has ended.
    bool running();
    // Sends the signal and waits (up to 10 s) for the end.
    void Kill(int signal);
    // The exit status, 128 + the signal that ended it, or -1 when it is still running after `limit`
    // (it is then killed).
    int Wait(Clock::duration limit);
    // Waits for the text in the output; false when the program ended or the time ran out first.
    bool WaitFor(const std::string& text, Clock::duration limit);

private:
    std::filesystem::path m_out;
    int m_pid = -1;
    std::optional<int> m_status;
};

// A main() run in this process with its standard output dropped and its standard error kept.
struct CapturedRun {
    int status = -1;
    std::string err;
    std::string out;
};
CapturedRun RunCaptured(const std::function<int()>& main);

}  // namespace Testing
