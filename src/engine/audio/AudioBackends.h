#pragma once

#include "engine/audio/AudioDevice.h"
#include "engine/core/Backends.h"

namespace Engine {

// The sound outputs by name, each made for a sample rate and a channel count: "null" (headless, by
// the frame clock; the default) and "sdl" (the speakers). Each lives in its own folder beside this
// file.
const Backends<AudioDevice, int, int>& AudioBackends();

}  // namespace Engine
