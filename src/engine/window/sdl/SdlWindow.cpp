#include "engine/window/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Screen.h"
#include "engine/window/WindowError.h"

namespace Engine {

namespace {

SdlWindow*& OpenWindow() {
    static SdlWindow* open = nullptr;
    return open;
}

// SDL's last error on one line (the message goes into a one-line start-up error).
std::string SdlError() {
    std::string e = SDL_GetError();
    std::replace(e.begin(), e.end(), '\n', ' ');
    return e.empty() ? "unknown error" : e;
}

bool HasEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

int ButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

struct KeyName {
    SDL_Keycode sym;
    KeyCode key;
};
constexpr KeyName kKeys[] = {
    {SDLK_BACKSPACE, KeyCode::Backspace},
    {SDLK_TAB, KeyCode::Tab},
    {SDLK_RETURN, KeyCode::Return},
    {SDLK_KP_ENTER, KeyCode::Return},
    {SDLK_ESCAPE, KeyCode::Escape},
    {SDLK_AC_BACK, KeyCode::Escape},  // a phone's back button
    {SDLK_DELETE, KeyCode::Delete},
    {SDLK_LEFT, KeyCode::LeftArrow},
    {SDLK_RIGHT, KeyCode::RightArrow},
    {SDLK_UP, KeyCode::UpArrow},
    {SDLK_DOWN, KeyCode::DownArrow},
    {SDLK_HOME, KeyCode::Home},
    {SDLK_END, KeyCode::End},
    {SDLK_F3, KeyCode::F3},
};

bool ToKeyCode(SDL_Keycode sym, KeyCode& key) {
    for (const KeyName& k : kKeys) {
        if (k.sym == sym) {
            key = k.key;
            return true;
        }
    }
    return false;
}

// The quit filters are game code: one that throws is logged, and the rest of the frame's input still
// arrives.
void AskToQuit() {
    try {
        Application::Quit();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

float Clamp01(float v) {
    // NaN fails both tests and lands on 0.
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

}  // namespace

SdlWindow::~SdlWindow() {
    Close();
}

void SdlWindow::Open(int width, int height, const std::string& title) {
    if (m_window) throw std::logic_error("the window \"" + title + "\" is already open");
    if (OpenWindow()) throw std::logic_error("another window is open; SDL gives one program one window");
    CheckWindowSize(width, height);
    // SDL would otherwise look for a display it cannot have and say only "No available video device".
    if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY") && !HasEnv("SDL_VIDEODRIVER"))
        throw WindowError("cannot open a window: no display (DISPLAY is not set)");

    // The frame driver answers interrupts itself (the first one asks to quit through the filters);
    // SDL's own handlers would turn them into a quit event that skips the filters.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Screen::sleepTimeout decides about the screen saver, not SDL.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A touch on a phone always counts; so does the click that brings the window to the front.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a choice of its own SDL falls back on its offscreen driver when the display cannot be
    // reached, and the program would run on without anyone seeing it. Only the real ones are asked.
    if (!HasEnv("SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, HasEnv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string where;
        if (HasEnv("DISPLAY")) where = std::string(" on display ") + std::getenv("DISPLAY");
        throw WindowError("cannot open a window: no video device" + where + " (" + SdlError() + ")");
    }
    m_videoStarted = true;

    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, SDL_WINDOW_SHOWN);
    if (m_window) {
        // No vsync: the frame driver paces frames, a blocking present would pace them twice.
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!m_renderer) {
        std::string error = SdlError();
        Close();
        throw WindowError("cannot open a window of " + std::to_string(width) + "x" + std::to_string(height) +
                          ": " + error);
    }
    OpenWindow() = this;
    m_width = width;
    m_height = height;
    Screen::SetResolution(width, height);
    SDL_StartTextInput();
    Debug::Log("Window: " + std::to_string(width) + "x" + std::to_string(height) + " on " +
               SDL_GetCurrentVideoDriver() + ", drawn by " + rendererName());
}

void SdlWindow::Close() {
    if (m_texture) SDL_DestroyTexture(m_texture);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_videoStarted) {
        // Reference-counted by SDL: the audio back-end may keep its own subsystem running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL lets it go entirely: only SDL_Quit ends its D-Bus connection.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        m_videoStarted = false;
    }
    if (OpenWindow() == this) OpenWindow() = nullptr;
    m_texture = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    m_textureWidth = m_textureHeight = 0;
    m_fingers.clear();
}

std::string SdlWindow::rendererName() const {
    SDL_RendererInfo info;
    if (!m_renderer || SDL_GetRendererInfo(m_renderer, &info) != 0) return {};
    return info.name;
}

bool SdlWindow::Present(const std::uint8_t* rgba, int width, int height, int stride) {
    std::string fault = CheckFrame(rgba, width, height, stride);
    if (fault.empty() && !m_window) fault = "a frame for a window that is not open";
    if (!fault.empty()) {
        Debug::LogError("Window: cannot show " + fault);
        return false;
    }
    if (!m_texture || width != m_textureWidth || height != m_textureHeight) {
        if (m_texture) SDL_DestroyTexture(m_texture);
        m_textureWidth = m_textureHeight = 0;
        m_texture =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture) {
            Debug::LogError("Window: cannot show a frame of " + std::to_string(width) + "x" +
                            std::to_string(height) + ": " + SdlError());
            return false;
        }
        SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
        m_textureWidth = width;
        m_textureHeight = height;
    }
    if (SDL_UpdateTexture(m_texture, nullptr, rgba, stride) != 0 ||
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr) != 0) {
        Debug::LogError("Window: cannot show a frame: " + SdlError());
        return false;
    }
    SDL_RenderPresent(m_renderer);
    return true;
}

void SdlWindow::PumpEvents() {
    if (!m_window) return;
    AgeTouches();
    SDL_Event event;
    while (m_window && SDL_PollEvent(&event))
        Handle(event);
    if (!m_window) return;
    std::vector<Touch> touches;
    touches.reserve(m_fingers.size());
    for (const Finger& f : m_fingers)
        touches.push_back({f.id, f.position, f.phase});
    Input::SetTouches(std::move(touches));
    FollowScreen();
}

void SdlWindow::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            Input::SetPointerPosition(
                ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Input::SetPointerPosition(
                ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
            int button = ButtonIndex(event.button.button);
            if (button < 0) break;
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                Input::PressButton(button);
            } else {
                Input::ReleaseButton(button);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            HandleFinger(event);
            break;
        case SDL_TEXTINPUT:
            Input::AddInputString(event.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyCode key;
            if (!ToKeyCode(event.key.keysym.sym, key)) break;
            bool down = event.type == SDL_KEYDOWN;
            // Editing keys repeat in the text, like typed characters; the key itself went down once.
            if (down && key == KeyCode::Backspace) Input::AddInputString("\b");
            if (down && key == KeyCode::Return) Input::AddInputString("\n");
            if (event.key.repeat) break;
            if (down) {
                Input::PressKey(key);
                if (key == KeyCode::Escape) AskToQuit();
            } else {
                Input::ReleaseKey(key);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                Application::ForceQuit();
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && event.window.data1 > 0 &&
                       event.window.data2 > 0) {
                m_width = event.window.data1;
                m_height = event.window.data2;
                Screen::SetResolution(m_width, m_height);
            }
            break;
        case SDL_QUIT:
            Application::ForceQuit();
            break;
        default:
            break;
    }
}

void SdlWindow::AgeTouches() {
    std::erase_if(m_fingers, [](const Finger& f) {
        return f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
    });
    for (Finger& f : m_fingers) {
        if (f.endPending) {
            f.phase = TouchPhase::Ended;
            f.endPending = false;
        } else {
            f.phase = TouchPhase::Stationary;
        }
    }
}

void SdlWindow::HandleFinger(const SDL_Event& event) {
    const SDL_TouchFingerEvent& e = event.tfinger;
    // Touch positions come as fractions of the window, 1 being the last pixel.
    Vector2 at = ToScreen(Clamp01(e.x) * static_cast<float>(m_width - 1),
                          Clamp01(e.y) * static_cast<float>(m_height - 1));
    auto it = std::find_if(m_fingers.begin(), m_fingers.end(), [&](const Finger& f) {
        return f.sdlId == e.fingerId && f.phase != TouchPhase::Ended;
    });
    if (event.type == SDL_FINGERDOWN) {
        if (it != m_fingers.end() || static_cast<int>(m_fingers.size()) >= kMaxTouches) return;
        int id = 0;
        while (std::any_of(m_fingers.begin(), m_fingers.end(), [&](const Finger& f) { return f.id == id; }))
            ++id;
        m_fingers.push_back({e.fingerId, id, at, TouchPhase::Began, false});
        return;
    }
    if (it == m_fingers.end() || it->endPending) return;
    it->position = at;
    if (event.type == SDL_FINGERMOTION) {
        if (it->phase == TouchPhase::Stationary) it->phase = TouchPhase::Moved;
    } else if (it->phase == TouchPhase::Began) {
        it->endPending = true;
    } else {
        it->phase = TouchPhase::Ended;
    }
}

void SdlWindow::FollowScreen() {
    if (Screen::sleepTimeout() == SleepTimeout::NeverSleep) {
        if (SDL_IsScreenSaverEnabled()) SDL_DisableScreenSaver();
    } else if (!SDL_IsScreenSaverEnabled()) {
        SDL_EnableScreenSaver();
    }
    int w = std::min(Screen::width(), kMaxSide);
    int h = std::min(Screen::height(), kMaxSide);
    if (w == m_width && h == m_height) return;
    SDL_SetWindowSize(m_window, w, h);
    m_width = w;
    m_height = h;
}

Vector2 SdlWindow::ToScreen(float windowX, float windowY) const {
    return {windowX, static_cast<float>(m_height - 1) - windowY};
}

}  // namespace Engine
