#pragma once

#include "engine/audio/Audio.h"
#include "engine/render/FrameRenderer.h"

namespace Hollin::Cli {

// What a run of the game draws and plays into, for as long as it lives: the sound output is started
// (a device that does not open is a StartupError) and closed again, which also completes a capture
// when the run ends in an exception, and the canvases report their changes to `frame` before its
// cameras paint.
class PlayerOutputs {
public:
    PlayerOutputs(Engine::FrameRenderer& frame, const Engine::AudioOptions& audio);
    ~PlayerOutputs();
    PlayerOutputs(const PlayerOutputs&) = delete;
    PlayerOutputs& operator=(const PlayerOutputs&) = delete;

    // Draws a frame, first taking the screen's size when a window changed it.
    static void Render(Engine::FrameRenderer& frame);
};

}  // namespace Hollin::Cli
