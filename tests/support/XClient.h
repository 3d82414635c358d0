#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

// A second client of the X server that plays the user and the window manager: it finds a window by
// its title, reads its pixels back, moves the pointer, clicks and types through the XTEST extension,
// resizes the window and asks it to close.
class XClient {
public:
    // Connects to $DISPLAY; throws std::runtime_error when that fails or XTEST is missing.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // The top-level window with this title, or 0.
    unsigned long FindWindow(const std::string& title);

    // The window's pixels as 0xRRGGBB, rows top to bottom.
    std::vector<std::uint32_t> ReadPixels(unsigned long window, int width, int height);
    void Size(unsigned long window, int& width, int& height);

    // Places the pointer on the window's pixel (x, y), counted from its top-left corner.
    void MovePointer(unsigned long window, int x, int y);
    // X buttons: 1 left, 2 middle, 3 right.
    void Button(int button, bool down);
    // A key by its X keysym name ("a", "BackSpace", "Shift_L", ...).
    void Key(const std::string& keysym, bool down);
    void Tap(const std::string& keysym);
    void Focus(unsigned long window);

    void Resize(unsigned long window, int width, int height);
    // What a window manager sends when the user presses the close button.
    void RequestClose(unsigned long window);

private:
    void* m_display = nullptr;
};

}  // namespace Testing
