/*
 * Runs programs and code in other processes and reports how they ended. One path goes through the
 * shell and collects the output from a pipe, one forks the test itself, and one spawns a program
 * that writes to a file. For the spawned program running() is the shared step: it reaps the child
 * and keeps the raw wait status, after which the pid is neither waited for nor signalled again.
 */
#include "support/Programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace Testing {

// Single quotes keep everything literal but a single quote, so that one closes the quoting, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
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
    // popen's pipe carries standard output only, so standard error is joined to it here.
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
            // _exit skips the exit handlers and stdio buffers the child inherited from the test
            // process, which would otherwise run or be written twice.
            _exit(3);
        }
        // SIGKILL cannot be caught, so no destructor, exit handler or buffer flush follows the
        // body.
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

BackgroundProgram::BackgroundProgram(std::vector<std::string> args, std::filesystem::path out)
    : m_out(std::move(out)) {
    // The pointers lead into args, which is held by value and so outlives the spawn call; the list
    // must end with a null.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The actions run in order, so this must follow the open: both streams then share one file
    // offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // argv[0] is taken as a path, with no search in PATH. On failure m_pid stays -1, which the
    // other methods take as not running.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
    if (running()) Kill(SIGKILL);
}

std::string BackgroundProgram::output() const {
    std::ifstream in(m_out, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool BackgroundProgram::running() {
    if (m_pid <= 0 || m_status) return false;
    int status = 0;
    // With WNOHANG waitpid answers 0 while the child is still running.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return false;
    }
    return true;
}

void BackgroundProgram::Kill(int signal) {
    if (m_pid <= 0 || m_status) return;
    ::kill(m_pid, signal);
    Wait(std::chrono::seconds(10));
}

int BackgroundProgram::Wait(Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (running() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (running()) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // The status is kept although this call answers -1, so a later Wait gives 137 (128 + 9)
        // for the killed program.
        m_status = status;
        return -1;
    }
    if (!m_status) return -1;
    return WIFSIGNALED(*m_status) ? 128 + WTERMSIG(*m_status) : WEXITSTATUS(*m_status);
}

bool BackgroundProgram::WaitFor(const std::string& text, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (output().find(text) != std::string::npos) return true;
        // The program may have written the text and ended after the check above, so the file is
        // read once more.
        if (!running()) return output().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace Testing
