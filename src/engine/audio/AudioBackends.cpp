/*
 * Builds the table of sound outputs once, on the first call, registering both devices by name, and
 * hands out that same table afterwards.
 */
#include "engine/audio/AudioBackends.h"

#include "engine/audio/null/NullAudioDevice.h"
#include "engine/audio/sdl/SdlAudioDevice.h"

namespace Engine {

const Backends<AudioDevice, int, int>& AudioBackends() {
    static const Backends<AudioDevice, int, int> backends = [] {
        Backends<AudioDevice, int, int> b("audio", "null");
        b.Register<NullAudioDevice>("null");
        b.Register<SdlAudioDevice>("sdl");
        return b;
    }();
    return backends;
}

}  // namespace Engine
