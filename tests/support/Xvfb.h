#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Testing {

// A virtual X server of its own for one test: started on a display number it picks itself (it tells
// the number through -displayfd, so parallel suites never collide), DISPLAY pointing at it while it
// lives (and no session bus), stopped and the environment restored when it goes, whether the test
// passed or not.
class Xvfb {
public:
    // Throws std::runtime_error, with the server's own output, when it cannot be started.
    explicit Xvfb(int width = 640, int height = 480);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return m_display; }

private:
    void Stop();

    pid_t m_pid = -1;
    std::string m_display;
    std::string m_log;
    std::optional<std::string> m_previousDisplay;
    std::optional<std::string> m_previousBus;
};

}  // namespace Testing
