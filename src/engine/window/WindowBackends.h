#pragma once

#include "engine/core/Backends.h"
#include "engine/window/Window.h"

namespace Engine {

// The window back-ends by name: "null" (headless: checks and counts the frames, no input; the
// default) and "sdl" (a desktop window). Each lives in its own folder beside this file.
const Backends<Window>& WindowBackends();

}  // namespace Engine
