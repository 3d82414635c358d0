#include "support/Programs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>

namespace Testing {

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds) {
    std::string cmd = "timeout -s KILL " + std::to_string(timeoutSeconds) + " " + ShellQuote(program);
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    cmd += " 2>&1";
    ProgramResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int raw = pclose(p);
    // timeout's own status for a killed child is 128 + 9.
    r.status = WIFEXITED(raw) && WEXITSTATUS(raw) != 137 ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string RunThenKill(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == -1) return "fork failed";
    if (child == 0) {
        try {
            body();
        } catch (...) {
            _exit(3);
        }
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "waitpid failed";
    if (!WIFSIGNALED(status)) return "child exited with " + std::to_string(WEXITSTATUS(status));
    if (WTERMSIG(status) != SIGKILL) return "child died of signal " + std::to_string(WTERMSIG(status));
    return "";
}

CapturedRun RunCaptured(const std::function<int()>& main) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = main();
    std::string out = testing::internal::GetCapturedStdout();
    return {status, testing::internal::GetCapturedStderr(), std::move(out)};
}

}  // namespace Testing
