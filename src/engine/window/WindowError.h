#pragma once

#include "engine/core/Errors.h"

namespace Engine {

// A window could not be opened: no display, no video device, or the system refused the window.
// The message is one line for the person who started the program; a program that cannot run
// without its window ends with exit status 2 on it (a plain StartupError is status 1).
class WindowError : public StartupError {
public:
    explicit WindowError(const std::string& message) : StartupError("window", message) {}
};

}  // namespace Engine
