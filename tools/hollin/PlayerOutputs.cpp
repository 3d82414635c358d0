/*
 * Connects the engine's global sound and canvas hooks to one run: the constructor sets them up,
 * the destructor releases them in reverse order.
 */
#include "hollin/PlayerOutputs.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/Errors.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"

namespace Hollin::Cli {

PlayerOutputs::PlayerOutputs(Engine::FrameRenderer& frame, const Engine::AudioOptions& audio) {
    Engine::Audio::RegisterComponents();
    try {
        Engine::Audio::Start(audio);
    } catch (const Engine::AudioDeviceError& e) {
        throw Engine::StartupError(e.what());
    }
    // Comes last: if the sound fails, the constructor throws and no destructor runs, so no frame
    // pointer may be registered yet.
    Engine::Canvas::SetFrame(&frame);
}

PlayerOutputs::~PlayerOutputs() {
    Engine::Canvas::SetFrame(nullptr);
    Engine::Audio::Shutdown();
}

void PlayerOutputs::Render(Engine::FrameRenderer& frame) {
    if (frame.screen().width() != Engine::Screen::width() ||
        frame.screen().height() != Engine::Screen::height())
        frame.Resize(Engine::Screen::width(), Engine::Screen::height());
    frame.Render();
}

}  // namespace Hollin::Cli
