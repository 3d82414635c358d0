#pragma once

#include <cstdint>
#include <string>

namespace Engine {

// Where the finished frames go and where the player's input comes from. The frame driver's end-of-frame
// hook (Player::SetRenderer) renders, hands the pixels to Present, then calls PumpEvents, so the input
// of one frame is read by the next one.
//
// A frame is RGBA8: `width * 4` bytes of pixels per row, rows top to bottom, each row starting `stride`
// bytes after the previous one. Alpha is ignored: a window has nothing behind it to blend with.
class Window {
public:
    // The largest frame or window side accepted (what software textures allow).
    static constexpr int kMaxSide = 16384;

    virtual ~Window() = default;

    // Opens the window at this size, which becomes the screen size (Screen::SetResolution). Throws
    // WindowError with one line when there is no display or the window cannot be made, and
    // std::invalid_argument for a size outside 1..kMaxSide. Opening an open window is a logic_error.
    virtual void Open(int width, int height, const std::string& title) = 0;
    // Shows one frame. A frame of another size than the window is scaled to fill it. Answers false,
    // with one error in the log, for a frame that cannot be shown (no pixels, a bad size or stride,
    // the window closed).
    virtual bool Present(const std::uint8_t* rgba, int width, int height, int stride) = 0;
    // Feeds the input that arrived since the last call to Input, and answers quit requests.
    virtual void PumpEvents() = 0;
    virtual bool isOpen() const = 0;
    virtual void Close() = 0;
    // Whether Present looks at the pixels. A window that does not (the headless one) checks only the
    // frame's size, stride and pointer, so a caller may hand it the frame without converting it first.
    virtual bool showsPixels() const { return true; }

    // Why these frame arguments cannot be shown, or an empty text when they can.
    static std::string CheckFrame(const std::uint8_t* rgba, int width, int height, int stride);

protected:
    // Throws std::invalid_argument for a window size outside 1..kMaxSide.
    static void CheckWindowSize(int width, int height);
};

}  // namespace Engine
