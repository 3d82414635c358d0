/*
 * Runs the SDL window against a private X server and checks both directions: frames reach the
 * window's pixels, and pointer, keys, touches and close requests reach Input and Application. A
 * test plays the user through a second X client, or pushes events straight into SDL's queue where
 * their timing must be exact. Each player step ends by presenting the current frame, if one is
 * set, and pumping events, so behaviours see an input in the step after its pump. What passes
 * through the X server arrives late, so those tests step or poll until a condition holds.
 */
#include "engine/window/sdl/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"
#include "engine/window/WindowError.h"
#include "support/PlayerFixture.h"
#include "support/XClient.h"
#include "support/Xvfb.h"

namespace {

using Engine::Application;
using Engine::Input;
using Engine::KeyCode;
using Engine::Vector2;

// Width and height differ, so swapped axes show up, and both are even, so the quadrants split
// exactly in half.
constexpr int kW = 64;
constexpr int kH = 48;
constexpr const char* kTitle = "Hollin window test";

std::string Describe(Vector2 v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ")";
    return s.str();
}

// What game code saw in one frame.
struct Seen {
    Vector2 pointer;
    std::array<bool, 3> down{}, held{}, up{};
    std::string text;
    std::vector<KeyCode> keysDown, keysUp;
};

// Samples Input from inside a frame, as game code would. Update runs before the frame's closing
// pump, so an entry holds what the step before pumped in.
struct Recorder : Engine::Behaviour {
    void Update() override {
        Seen s;
        s.pointer = Input::mousePosition();
        for (int b = 0; b < 3; ++b) {
            s.down[b] = Input::GetMouseButtonDown(b);
            s.held[b] = Input::GetMouseButton(b);
            s.up[b] = Input::GetMouseButtonUp(b);
        }
        s.text = Input::inputString();
        // Asks for each code from 0 to End in turn, so a frame lists a key at most once, and keys
        // with codes above End go unrecorded.
        for (int k = 0; k <= static_cast<int>(KeyCode::End); ++k) {
            if (Input::GetKeyDown(static_cast<KeyCode>(k))) s.keysDown.push_back(static_cast<KeyCode>(k));
            if (Input::GetKeyUp(static_cast<KeyCode>(k))) s.keysUp.push_back(static_cast<KeyCode>(k));
        }
        frames.push_back(s);
    }
    std::string Text() const {
        std::string all;
        for (const Seen& s : frames)
            all += s.text;
        return all;
    }
    // Counts frames, not events: a state that lasts for three frames gives 3, which is how the
    // tests tell a one-frame signal from a held one.
    int Frames(const std::function<bool(const Seen&)>& test) const {
        int n = 0;
        for (const Seen& s : frames)
            n += test(s);
        return n;
    }
    std::vector<Seen> frames;
};

int Count(const std::vector<KeyCode>& keys, KeyCode key) {
    return static_cast<int>(std::count(keys.begin(), keys.end(), key));
}

// A frame in four quadrants (red, green / blue, white), each with its own alpha, rows padded to `stride`
// with magenta that must never show.
std::vector<std::uint8_t> Quadrants(int width, int height, int stride) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Goes over the whole stride, not just the picture. With a width of 64 and a stride of 268
        // there are 67 pixels a row, and x 64 to 66 keep the magenta.
        for (int x = 0; x < stride / 4; ++x) {
            std::uint8_t* p = &f[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + x * 4u];
            std::array<std::uint8_t, 4> c{255, 0, 255, 255};
            if (x < width) {
                bool right = x >= width / 2, bottom = y >= height / 2;
                // The alphas of 128, 64 and 0 must have no effect. The expected pixels carry the
                // pure colours, so a renderer that blended would give other ones.
                c = !bottom ? (right ? std::array<std::uint8_t, 4>{0, 255, 0, 128}
                                     : std::array<std::uint8_t, 4>{255, 0, 0, 255})
                            : (right ? std::array<std::uint8_t, 4>{255, 255, 255, 64}
                                     : std::array<std::uint8_t, 4>{0, 0, 255, 0});
            }
            std::copy(c.begin(), c.end(), p);
        }
    }
    return f;
}

// The same quadrants as 0xRRGGBB, without alpha. The split depends only on the halves, so a 32 by
// 24 or 128 by 96 frame scaled to 64 by 48 must give exactly this picture.
std::vector<std::uint32_t> ExpectedQuadrants(int width, int height) {
    std::vector<std::uint32_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool right = x >= width / 2, bottom = y >= height / 2;
            px.push_back(!bottom ? (right ? 0x00FF00u : 0xFF0000u) : (right ? 0xFFFFFFu : 0x0000FFu));
        }
    }
    return px;
}

// The first pixel that differs, as text, or "" when all match.
std::string FirstDifference(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want,
                            int width) {
    // Compares only the part both have, so a wrong size is reported only when that part matches.
    // With a width of 64, index 130 is pixel (2, 2).
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "pixel (%d, %d) is %06X, expected %06X",
                          static_cast<int>(i % width), static_cast<int>(i / width), got[i], want[i]);
            return buf;
        }
    }
    return got.size() == want.size() ? "" : "the image has another size";
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so it runs at least once, and a slow final try
    // still counts if it succeeds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Waiting for the X server to deliver, not for frame time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SdlWindowTest : public Testing::PlayerTest {
protected:
    // The order matters: the X server has to run before the client and the window connect to it,
    // and the window has to be open before it can be looked up by title.
    void SetUp() override {
        xvfb = std::make_unique<Testing::Xvfb>();
        PlayerTest::SetUp();
        x = std::make_unique<Testing::XClient>();
        window.Open(kW, kH, kTitle);
        ASSERT_TRUE(window.isOpen());
        xid = x->FindWindow(kTitle);
        ASSERT_NE(xid, 0u) << "no window titled \"" << kTitle << "\" on " << xvfb->display();
        RecordProperty("renderer", window.rendererName());
        // What a game's frame does at its end: show the frame, then take in the input for the next.
        player->SetRenderer([this] {
            // Until Render() has set a frame, steps present nothing, so a picture put up by Show()
            // stays.
            if (!frame.empty()) window.Present(frame.data(), frameWidth, frameHeight, frameWidth * 4);
            window.PumpEvents();
        });
    }
    // Takes things down in reverse: the window and the client let go of the display while the
    // server still runs, and the server goes last.
    void TearDown() override {
        window.Close();
        x.reset();
        PlayerTest::TearDown();
        xvfb.reset();
    }

    Recorder* Record() { return Engine::GameObject::Create("recorder")->AddComponent<Recorder>(); }

    // Runs frames until `done` holds after one, while the X server delivers what the test sent.
    bool StepUntil(const std::function<bool()>& done) {
        // The condition is checked after the step's closing pump. Input may therefore already show
        // an event that a Recorder will only see in the next step.
        return WaitFor([&] {
            player->Step(1.0f / 30);
            return done();
        });
    }

    void Show(const std::vector<std::uint8_t>& frame, int width, int height, int stride) {
        ASSERT_TRUE(window.Present(frame.data(), width, height, stride));
    }

    void Render(int width, int height) {
        frame = Quadrants(width, height, width * 4);
        frameWidth = width;
        frameHeight = height;
    }

    std::unique_ptr<Testing::Xvfb> xvfb;
    Engine::SdlWindow window;
    std::vector<std::uint8_t> frame;  // presented at the end of every frame once set
    int frameWidth = 0, frameHeight = 0;
    std::unique_ptr<Testing::XClient> x;
    unsigned long xid = 0;
};

TEST_F(SdlWindowTest, ShowsTheFrameAsGivenScaledToTheWindow) {
    EXPECT_EQ(Engine::Screen::width(), kW);
    EXPECT_EQ(Engine::Screen::height(), kH);
    struct Case {
        int width, height, stride;
    };
    const Case cases[] = {
        {kW, kH, kW * 4},
        {kW, kH, kW * 4 + 12},         // padded rows: the padding never shows
        {kW / 2, kH / 2, kW / 2 * 4},  // scaled up
        {kW * 2, kH * 2, kW * 2 * 4},  // scaled down
        {kW, kH, kW * 4},              // and back to the window's size
    };
    const auto want = ExpectedQuadrants(kW, kH);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " +
                     std::to_string(c.stride));
        // Opaque black first (twice: into both buffers of a double-buffered renderer), so that neither
        // a frame that was not shown nor one blended over the last can pass for this one.
        std::vector<std::uint8_t> black(static_cast<std::size_t>(kW) * kH * 4, 0);
        for (std::size_t i = 3; i < black.size(); i += 4)
            black[i] = 255;
        Show(black, kW, kH, kW * 4);
        Show(black, kW, kH, kW * 4);
        Show(Quadrants(c.width, c.height, c.stride), c.width, c.height, c.stride);
        std::string diff;
        bool same =
            WaitFor([&] { return (diff = FirstDifference(x->ReadPixels(xid, kW, kH), want, kW)).empty(); },
                    std::chrono::seconds(5));
        EXPECT_TRUE(same) << diff;
    }
}

TEST_F(SdlWindowTest, ABadFrameIsRefusedAndTheLastGoodOneStays) {
    Show(Quadrants(kW, kH, kW * 4), kW, kH, kW * 4);
    Testing::LogCapture log;
    std::vector<std::uint8_t> black(static_cast<std::size_t>(kW) * kH * 4, 0);
    // A row needs 64 * 4 = 256 bytes, so this stride is one short. Had the black frame been shown,
    // the quadrants read back below would be gone.
    EXPECT_FALSE(window.Present(black.data(), kW, kH, kW * 4 - 1));
    EXPECT_FALSE(window.Present(nullptr, kW, kH, kW * 4));
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Window: cannot show a stride of 255 bytes"));
    std::string diff;
    EXPECT_TRUE(WaitFor([&] {
        return (diff = FirstDifference(x->ReadPixels(xid, kW, kH), ExpectedQuadrants(kW, kH), kW)).empty();
    })) << diff;
}

TEST_F(SdlWindowTest, ThePointerAndButtonsReachInputInScreenPixelsFromTheBottomLeft) {
    Recorder* rec = Record();
    struct Spot {
        int x, y;  // in the window, from its top-left corner
        Vector2 screen;
    };
    // Window y counts down and Input's y counts up: row 20 of 48 becomes 48 - 1 - 20 = 27, the top
    // row 47 and the bottom row 0.
    const Spot spots[] = {{10, 20, {10, kH - 1 - 20}}, {0, 0, {0, kH - 1}}, {kW - 1, kH - 1, {kW - 1, 0}}};
    for (const Spot& s : spots) {
        x->MovePointer(xid, s.x, s.y);
        EXPECT_TRUE(StepUntil([&] { return Input::mousePosition() == s.screen; }))
            << "at " << Describe(Input::mousePosition()) << ", expected " << Describe(s.screen);
    }

    struct Click {
        int xButton, button;
    };
    // X numbers the middle button 2 and the right one 3, while Input has right as 1 and middle as
    // 2, so the pairs cross over.
    for (Click c : {Click{1, 0}, Click{3, 1}, Click{2, 2}}) {
        SCOPED_TRACE("X button " + std::to_string(c.xButton));
        rec->frames.clear();
        x->Button(c.xButton, true);
        // The release is sent only once the press has been pumped. The recorder then sees the
        // press in the next step, before the release can be pumped.
        ASSERT_TRUE(StepUntil([&] { return Input::GetMouseButton(c.button); }));
        x->Button(c.xButton, false);
        ASSERT_TRUE(StepUntil([&] { return !rec->frames.empty() && rec->frames.back().up[c.button]; }));
        Engine::Player::current()->Step(1.0f / 30);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(rec->Frames([&](const Seen& f) { return f.down[b]; }), b == c.button) << b;
            EXPECT_EQ(rec->Frames([&](const Seen& f) { return f.up[b]; }), b == c.button) << b;
        }
        // Held from the frame it went down until the frame it went up.
        int firstDown = -1, firstUp = -1;
        for (int i = 0; i < static_cast<int>(rec->frames.size()); ++i) {
            if (rec->frames[i].down[c.button]) firstDown = i;
            if (rec->frames[i].up[c.button]) firstUp = i;
            // Held includes the frame of the press but not the frame of the release, since firstUp
            // is already set there.
            EXPECT_EQ(rec->frames[i].held[c.button], firstDown >= 0 && firstUp < 0) << "frame " << i;
        }
        EXPECT_EQ(rec->frames.back().pointer, (Vector2{kW - 1, 0}));  // a click does not move the pointer
    }
}

TEST_F(SdlWindowTest, TypingFillsTheFrameTextInOrderAndEditingKeysGoDownOnce) {
    Recorder* rec = Record();
    x->MovePointer(xid, 5, 5);
    x->Focus(xid);
    x->Tap("a");
    x->Key("Shift_L", true);
    x->Tap("b");
    x->Key("Shift_L", false);
    x->Tap("BackSpace");
    x->Tap("c");
    x->Tap("Return");
    x->Tap("Left");
    // Left is sent last, so once its release is seen the earlier keys have arrived too.
    EXPECT_TRUE(StepUntil([&] {
        return rec->Frames([](const Seen& f) { return Count(f.keysUp, KeyCode::LeftArrow) > 0; }) > 0;
    }));
    // Shift turns b into B, BackSpace arrives as a backspace character and Return as a newline,
    // while Left adds no text.
    EXPECT_EQ(rec->Text(), "aB\bc\n");
    for (KeyCode k : {KeyCode::Backspace, KeyCode::Return, KeyCode::LeftArrow}) {
        EXPECT_EQ(rec->Frames([&](const Seen& f) { return Count(f.keysDown, k) > 0; }), 1)
            << static_cast<int>(k);
        EXPECT_EQ(rec->Frames([&](const Seen& f) { return Count(f.keysUp, k) > 0; }), 1)
            << static_cast<int>(k);
    }
    EXPECT_EQ(
        rec->Frames([](const Seen& f) { return !f.keysDown.empty() && Count(f.keysDown, KeyCode::Escape); }),
        0);
    EXPECT_FALSE(Application::quitRequested());
}

TEST_F(SdlWindowTest, EscapeAsksToQuitAndTheQuitFiltersDecide) {
    int asked = 0;
    bool allow = false;
    Application::AddQuitFilter([&] {
        ++asked;
        return allow;
    });
    x->MovePointer(xid, 5, 5);
    x->Focus(xid);
    x->Tap("Escape");
    ASSERT_TRUE(StepUntil([&] { return asked == 1; }));
    EXPECT_FALSE(Application::quitRequested());
    allow = true;
    x->Tap("Escape");
    ASSERT_TRUE(StepUntil([&] { return Application::quitRequested(); }));
    EXPECT_EQ(asked, 2);
}

TEST_F(SdlWindowTest, TheCloseButtonQuitsWhateverTheFiltersSay) {
    int asked = 0;
    Application::AddQuitFilter([&] {
        ++asked;
        return false;
    });
    x->RequestClose(xid);
    ASSERT_TRUE(StepUntil([&] { return Application::quitRequested(); }));
    // Unlike Escape, a close request from the window manager skips the filters, even one that
    // would refuse.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Application::exitCode(), 0);
}

TEST_F(SdlWindowTest, TheWindowAndTheScreenKeepOneSize) {
    // The game picks a resolution: the window follows.
    Engine::Screen::SetResolution(80, 60);
    int w = 0, h = 0;
    EXPECT_TRUE(StepUntil([&] {
        x->Size(xid, w, h);
        return w == 80 && h == 60;
    })) << w
        << "x" << h;
    Render(80, 60);
    std::string diff;
    EXPECT_TRUE(StepUntil([&] {
        return (diff = FirstDifference(x->ReadPixels(xid, 80, 60), ExpectedQuadrants(80, 60), 80)).empty();
    })) << diff;

    // The window manager imposes a size: the screen follows, and the pointer flips on the new height.
    x->Resize(xid, 100, 50);
    EXPECT_TRUE(StepUntil([&] { return Engine::Screen::width() == 100 && Engine::Screen::height() == 50; }))
        << Engine::Screen::width() << "x" << Engine::Screen::height();
    // The top row maps to 50 - 1 - 0 = 49; with the former height of 60 it would be 59.
    x->MovePointer(xid, 3, 0);
    EXPECT_TRUE(StepUntil([&] { return Input::mousePosition() == Vector2(3, 49); }))
        << Describe(Input::mousePosition());
    // The size must hold: a screen that followed the window must not resize it again.
    x->Size(xid, w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

// Queues the event inside SDL, past the X server, so it is there for the next pump and no waiting
// is needed.
void PushFinger(Uint32 type, SDL_FingerID finger, float fx, float fy) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = fx;
    e.tfinger.y = fy;
    e.tfinger.pressure = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Writes each touch as finger number, phase letter and position, such as "0B(0, 47) ". The letter
// is picked by the phase's enum value, so the string has to keep the enum's order.
std::string Touches() {
    static const char* phases = "BMSEC";
    std::ostringstream s;
    for (const Engine::Touch& t : Input::touches())
        s << t.fingerId << phases[static_cast<int>(t.phase)] << Describe(t.position) << " ";
    return s.str();
}

TEST_F(SdlWindowTest, TouchesKeepTheirFingerAndPassThroughEveryPhase) {
    // Each row is one frame: the events that arrive before it, then what game code sees in it.
    // Touch positions come as fractions of the window; (0, 0) is its top-left pixel.
    struct Event {
        Uint32 type;
        SDL_FingerID finger;
        float x, y;
    };
    struct Frame {
        std::vector<Event> events;
        std::string seen;
    };
    // A fraction spans the distance between the first and last pixel: 0.5 gives 0.5 * 63 = 31.5
    // across and 47 - 23.5 = 23.5 up. In the fourth row finger 72 gets number 2, as 0 is still
    // reported as ended and 1 is down, and its own end waits for the next row. By then 0 is free,
    // so finger 73 takes it, and its position (-3, 7) is clamped to (0, 1).
    const Frame frames[] = {
        {{{SDL_FINGERDOWN, 70, 0, 0}}, "0B(0, 47) "},
        {{{SDL_FINGERMOTION, 70, 0.5f, 0.5f}, {SDL_FINGERDOWN, 71, 1, 1}}, "0M(31.5, 23.5) 1B(63, 0) "},
        {{}, "0S(31.5, 23.5) 1S(63, 0) "},
        // Finger 0 lifts; a new touch takes no number still in use; a tap within one frame shows in two.
        {{{SDL_FINGERUP, 70, 0.5f, 0.5f}, {SDL_FINGERDOWN, 72, 1, 0}, {SDL_FINGERUP, 72, 1, 0}},
         "0E(31.5, 23.5) 1S(63, 0) 2B(63, 47) "},
        {{{SDL_FINGERDOWN, 73, -3, 7}}, "1S(63, 0) 2E(63, 47) 0B(0, 0) "},  // off the window: its edge
        {{{SDL_FINGERUP, 71, 1, 1}, {SDL_FINGERUP, 99, 0, 0}}, "1E(63, 0) 0S(0, 0) "},  // 99 never went down
        {{}, "0S(0, 0) "},
    };
    int i = 0;
    for (const Frame& f : frames) {
        for (const Event& e : f.events)
            PushFinger(e.type, e.finger, e.x, e.y);
        window.PumpEvents();
        EXPECT_EQ(Touches(), f.seen) << "frame " << i;
        ++i;
    }
}

TEST_F(SdlWindowTest, NoMoreTouchesThanAHandfulAreTracked) {
    for (int f = 0; f < Engine::SdlWindow::kMaxTouches + 5; ++f)
        PushFinger(SDL_FINGERDOWN, 100 + f, 0.5f, 0.5f);
    window.PumpEvents();
    EXPECT_EQ(Input::touchCount(), Engine::SdlWindow::kMaxTouches);
    EXPECT_EQ(Input::GetTouch(Engine::SdlWindow::kMaxTouches - 1).fingerId,
              Engine::SdlWindow::kMaxTouches - 1);
}

TEST_F(SdlWindowTest, TypedTextArrivesAsUtf8AndOnlyOneWindowOpensAtATime) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "\xC3\xA9\xE4\xB8\xAD");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Recorder* rec = Record();
    player->Step(1.0f / 30);  // pumps at its end
    player->Step(1.0f / 30);
    EXPECT_EQ(rec->Text(), "\xC3\xA9\xE4\xB8\xAD");

    Engine::SdlWindow second;
    EXPECT_THROW(second.Open(10, 10, "second"), std::logic_error);
    EXPECT_THROW(window.Open(10, 10, kTitle), std::logic_error);
    EXPECT_TRUE(window.isOpen());
}

// Queues a key event directly in SDL, which lets a test set the repeat flag and place several
// events in one pump.
void PushKey(Uint32 type, SDL_Keycode sym, bool repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST_F(SdlWindowTest, AHeldEditingKeyRepeatsInTheTextButGoesDownOnce) {
    int asked = 0;
    Application::AddQuitFilter([&]() -> bool {
        ++asked;
        throw std::runtime_error("no quitting here");
    });
    Testing::LogCapture log;
    Recorder* rec = Record();
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE, false);  // a filter that throws stops none of what follows
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE, true);   // a held back button asks once
    PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, false);
    PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, true);
    PushKey(SDL_KEYDOWN, SDLK_BACKSPACE, true);
    PushKey(SDL_KEYUP, SDLK_BACKSPACE, false);
    PushKey(SDL_KEYDOWN, SDLK_KP_ENTER, false);
    // Step one pumps the whole queue at its end, and step two's Update sees it as a single frame.
    player->Step(1.0f / 30);  // pumps at its end
    player->Step(1.0f / 30);
    ASSERT_EQ(rec->frames.size(), 2u);
    // One press and two repeats give three backspaces, and the keypad's Enter counts as Return
    // with a line break.
    EXPECT_EQ(rec->frames[1].text, "\b\b\b\n");
    EXPECT_EQ(Count(rec->frames[1].keysDown, KeyCode::Backspace), 1);
    EXPECT_EQ(Count(rec->frames[1].keysUp, KeyCode::Backspace), 1);
    EXPECT_EQ(Count(rec->frames[1].keysDown, KeyCode::Return), 1);
    EXPECT_EQ(Count(rec->frames[1].keysDown, KeyCode::Escape), 1);
    // The repeated Escape does not ask again, and a filter that throws leaves quitting
    // unrequested.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "no quitting here"));
    EXPECT_FALSE(Application::quitRequested());
}

// A display number nobody serves.
std::string UnservedDisplay() {
    for (int n = 4000;; ++n) {
        struct stat st;
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // A number counts as free only when both its socket and its lock file are missing; a lock
        // alone may belong to a server that is starting.
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
}

TEST(SdlWindowOpen, WithoutADisplayOpenFailsWithOneClearLine) {
    // Removes other ways for SDL to pick a video driver, so that DISPLAY decides.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);  // as Xvfb sets it: no desktop session bus
    struct Case {
        std::optional<std::string> display;
        std::string message;
    };
    // An unset and an empty DISPLAY must read the same. The third message stops at the colon
    // because the display number is found at run time, and only the start of the text is compared.
    const Case cases[] = {
        {std::nullopt, "cannot open a window: no display (DISPLAY is not set)"},
        {"", "cannot open a window: no display (DISPLAY is not set)"},
        {UnservedDisplay(), "cannot open a window: no video device on display :"},
    };
    for (const Case& c : cases) {
        if (c.display) {
            setenv("DISPLAY", c.display->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        Engine::SdlWindow window;
        try {
            window.Open(kW, kH, kTitle);
            ADD_FAILURE() << "opened a window on " << c.display.value_or("no display");
        } catch (const Engine::WindowError& e) {
            std::string what = e.what();
            EXPECT_EQ(what.find(c.message), 0u) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
        EXPECT_FALSE(window.isOpen());
    }
    // A failed attempt leaves nothing behind: with a display, the window opens.
    Testing::Xvfb xvfb;
    Engine::SdlWindow window;
    window.Open(kW, kH, kTitle);
    EXPECT_TRUE(window.isOpen());
}

}  // namespace
