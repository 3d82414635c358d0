/*
 * Keeps the window contract without a display: Open sets the screen size and restarts the frame
 * count, Present validates and counts.
 */
#include "engine/window/null/NullWindow.h"

#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Screen.h"

namespace Engine {

void NullWindow::Open(int width, int height, const std::string& title) {
    if (m_open) throw std::logic_error("the window \"" + title + "\" is already open");
    // Checked before anything changes, so a refused size leaves the screen and the window as they
    // were.
    CheckWindowSize(width, height);
    Screen::SetResolution(width, height);
    m_open = true;
    m_frames = 0;
}

bool NullWindow::Present(const std::uint8_t* rgba, int width, int height, int stride) {
    std::string fault = CheckFrame(rgba, width, height, stride);
    if (fault.empty() && !m_open) fault = "a frame for a window that is not open";
    if (!fault.empty()) {
        Debug::LogError("Window: cannot show " + fault);
        return false;
    }
    ++m_frames;
    return true;
}

}  // namespace Engine
