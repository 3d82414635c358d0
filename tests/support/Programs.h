// Running the project's programs from a test the way a developer runs them from a shell.
#pragma once

#include <functional>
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

// A main() run in this process with its standard output dropped and its standard error kept.
struct CapturedRun {
    int status = -1;
    std::string err;
    std::string out;
};
CapturedRun RunCaptured(const std::function<int()>& main);

}  // namespace Testing
