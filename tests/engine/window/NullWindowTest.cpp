/*
 * Checks that a window opened without a display passes its size on to Screen, refuses bad sizes
 * and accepts only frames with pixels, a valid size and a long enough stride. The second test
 * sends a table of frames through one open window and compares the result, the log and the count
 * of shown frames, then closes it and presents once more.
 */
#include "engine/window/null/NullWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/core/Screen.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::NullWindow;
using Engine::Window;

TEST(NullWindow, OpensAtTheScreenSizeAndRefusesBadSizes) {
    NullWindow w;
    EXPECT_THROW(w.Open(0, 10, "t"), std::invalid_argument);
    EXPECT_THROW(w.Open(10, Window::kMaxSide + 1, "t"), std::invalid_argument);
    // The refused attempts leave the window closed, so the same object can open afterwards.
    EXPECT_FALSE(w.isOpen());
    w.Open(320, 200, "t");
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(Engine::Screen::width(), 320);
    EXPECT_EQ(Engine::Screen::height(), 200);
    EXPECT_THROW(w.Open(320, 200, "t"), std::logic_error);
}

TEST(NullWindow, RefusesFramesItCouldNotShowWithOneErrorEach) {
    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    const std::uint8_t* p = pixels.data();
    struct Case {
        const std::uint8_t* rgba;
        int width, height, stride;
        const char* fault;  // empty: shown
    };
    // A row of 16 pixels needs 16 * 4 = 64 bytes, so a stride of 80 leaves 16 bytes of padding and
    // 63 is one short.
    const Case cases[] = {
        {p, 16, 16, 64, ""},
        {p, 16, 16, 80, ""},  // padded rows
        {p, 1, 1, 4, ""},
        {nullptr, 16, 16, 64, "a frame of 16x16 without pixels"},
        {p, 0, 16, 64, "a frame of 0x16 pixels"},
        {p, 16, -1, 64, "a frame of 16x-1 pixels"},
        {p, Window::kMaxSide + 1, 1, (Window::kMaxSide + 1) * 4, "a frame of 16385x1 pixels"},
        {p, 16, 16, 63, "a stride of 63 bytes for a row of 16 pixels (at least 64)"},
        {p, 16, 16, -64, "a stride of -64 bytes"},
    };
    NullWindow w;
    w.Open(16, 16, "t");
    int shown = 0;
    for (const Case& c : cases) {
        // A fresh capture per case keeps one case's error out of the next one's count.
        Testing::LogCapture log;
        bool ok = w.Present(c.rgba, c.width, c.height, c.stride);
        std::string fault = c.fault;
        EXPECT_EQ(ok, fault.empty()) << fault;
        shown += ok;
        auto entries = log.entries();
        if (fault.empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u) << fault;
            EXPECT_EQ(entries[0].type, Engine::LogType::Error);
            EXPECT_EQ(entries[0].text.find("Window: cannot show " + fault), 0u) << entries[0].text;
        }
    }
    EXPECT_EQ(w.framesPresented(), shown);
    w.Close();
    Testing::LogCapture log;
    EXPECT_FALSE(w.Present(p, 16, 16, 64));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "not open"));
}

}  // namespace
