#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace Engine {
class Camera;
class Texture2D;
}  // namespace Engine

// Grabs the frame as the game's cameras draw it into an image in memory (for sharing or a snapshot):
// the main camera, then the interface camera over it.
class ScreenCapture {
public:
    // The camera objects' names, in drawing order.
    static constexpr std::array<std::string_view, 2> s_camNameList = {"Main Camera", "UICamera"};
    // The cameras Init found, in that order.
    static inline std::vector<Engine::Ref<Engine::Camera>> s_camList;

    // Looks the cameras up in the scene; a missing one is logged and left out. A second call adds
    // them again.
    static void Init();

    // Renders every camera once, in order, into a screen-sized render target and answers a copy of
    // it: a screen-sized opaque image, the colour of each pixel as the screen shows it over black
    // (a 24-bit RGB picture; its alpha is always 255). The cameras draw where they drew before, the
    // render target is gone when this returns, and the screen is repainted whole in the next frame.
    static std::shared_ptr<Engine::Texture2D> StartScreenCapture();

    static void ResetForTests();
};
