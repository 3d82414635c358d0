#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Backends.h"
#include "engine/window/WindowBackends.h"
#include "engine/window/null/NullWindow.h"
#include "engine/window/sdl/SdlWindow.h"

namespace {

TEST(WindowBackends, NullIsTheDefaultSdlIsMadeByNameAndOthersAreRefused) {
    const auto& windows = Engine::WindowBackends();
    EXPECT_EQ(windows.Names(), (std::vector<std::string>{"null", "sdl"}));
    const auto headless = windows.Create("");
    EXPECT_NE(dynamic_cast<Engine::NullWindow*>(headless.get()), nullptr);
    EXPECT_FALSE(headless->showsPixels());
    // Made, not opened: no display is needed until Open.
    const auto desktop = windows.Create("sdl");
    EXPECT_NE(dynamic_cast<Engine::SdlWindow*>(desktop.get()), nullptr);
    EXPECT_FALSE(desktop->isOpen());
    EXPECT_TRUE(desktop->showsPixels());
    try {
        windows.Create("x11");
        FAIL() << "an unknown window was made";
    } catch (const Engine::BackendError& e) {
        EXPECT_STREQ(e.what(), "no window back-end \"x11\" (there are null or sdl)");
    }
}

}  // namespace
