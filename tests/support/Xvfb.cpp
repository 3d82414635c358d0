#include "support/Xvfb.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace Testing {

namespace {

// The display number arrives as one line on the pipe once the server accepts connections.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return {};
        char buf[32];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};  // the server ended before it was ready
        line.append(buf, static_cast<std::size_t>(n));
    }
    line.resize(line.find('\n'));
    return line;
}

// Mesa unloads its GL driver when SDL closes the display; the leak checker then no longer scans the
// driver's globals and reports what they still point to. Under the sanitizers the driver Xvfb always
// gets (the software one) stays mapped until exit, so only real leaks are reported.
void KeepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__) && defined(HOLLIN_MESA_SOFTWARE_DRIVER)
    static void* driver = dlopen(HOLLIN_MESA_SOFTWARE_DRIVER, RTLD_NOW | RTLD_NODELETE);
    (void)driver;
#endif
}

void SetEnv(const char* name, const char* value, std::optional<std::string>& previous) {
    if (const char* old = std::getenv(name)) previous = old;
    setenv(name, value, 1);
}

void RestoreEnv(const char* name, const std::optional<std::string>& previous) {
    if (previous) {
        setenv(name, previous->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
    KeepGlDriverLoaded();
    m_log = (std::filesystem::temp_directory_path() / ("xvfb-" + std::to_string(getpid()) + ".log")).string();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    // The server writes its number on descriptor 3; everything else it says goes to the log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp", nullptr};
    int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        m_pid = -1;
        throw std::runtime_error(std::string("cannot start Xvfb (./dev deps installs it): ") +
                                 std::strerror(spawned));
    }
    std::string number = ReadDisplayNumber(fds[0], 20000);
    close(fds[0]);
    if (number.empty()) {
        Stop();
        throw std::runtime_error("Xvfb did not start: " + ReadFile(m_log));
    }
    m_display = ":" + number;
    SetEnv("DISPLAY", m_display.c_str(), m_previousDisplay);
    // The desktop session's bus stays out of reach: a window under test must not inhibit the real
    // screen saver or talk to the real input method.
    SetEnv("DBUS_SESSION_BUS_ADDRESS", "disabled:", m_previousBus);
}

Xvfb::~Xvfb() {
    RestoreEnv("DISPLAY", m_previousDisplay);
    RestoreEnv("DBUS_SESSION_BUS_ADDRESS", m_previousBus);
    Stop();
    std::remove(m_log.c_str());
}

void Xvfb::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // A server that ignores the request within a few seconds is killed rather than left behind.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace Testing
