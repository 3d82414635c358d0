#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/window/Window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace Engine {

// A desktop window on SDL2. One is open at a time: SDL has one event queue per process, and a second
// window would take half of the first one's input.
//
// Input: the mouse feeds the pointer and buttons 0 (left), 1 (right) and 2 (middle); touches keep
// their finger number from going down to going up (the lowest free one, as on a phone), and a touch
// that comes and goes between two frames is seen beginning in one frame and ending in the next. Typed
// text, Backspace and Return go to Input's text; Escape, like a phone's back button, asks to quit
// through the quit filters, and the window's close button quits whatever the filters say.
//
// The window follows Screen: a new resolution set by the game resizes it at the next PumpEvents, and
// a size the window manager imposes becomes the screen size.
class SdlWindow : public Window {
public:
    // Touches beyond this many at once are ignored.
    static constexpr int kMaxTouches = 10;

    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void Open(int width, int height, const std::string& title) override;
    bool Present(const std::uint8_t* rgba, int width, int height, int stride) override;
    void PumpEvents() override;
    bool isOpen() const override { return m_window != nullptr; }
    void Close() override;

    // SDL's name for the renderer that draws the frames ("opengl", "software", ...), for diagnostics.
    std::string rendererName() const;

private:
    struct Finger {
        std::int64_t sdlId = 0;
        int id = 0;
        Vector2 position;
        TouchPhase phase = TouchPhase::Began;
        bool endPending = false;
    };

    void Handle(const SDL_Event& event);
    void HandleFinger(const SDL_Event& event);
    void AgeTouches();
    void FollowScreen();
    Vector2 ToScreen(float windowX, float windowY) const;

    bool m_videoStarted = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<Finger> m_fingers;
};

}  // namespace Engine
