#pragma once

#include "engine/window/Window.h"

namespace Engine {

// The headless window: it keeps the screen size and checks every frame as a real window would, so a
// program that renders without a display finds the same faults in its frames, but shows nothing and
// gets no input.
class NullWindow : public Window {
public:
    void Open(int width, int height, const std::string& title) override;
    bool Present(const std::uint8_t* rgba, int width, int height, int stride) override;
    void PumpEvents() override {}
    bool isOpen() const override { return m_open; }
    void Close() override { m_open = false; }
    bool showsPixels() const override { return false; }

    // Frames shown since Open.
    int framesPresented() const { return m_frames; }

private:
    bool m_open = false;
    int m_frames = 0;
};

}  // namespace Engine
