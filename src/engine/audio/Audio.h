#pragma once

#include <cstdint>
#include <string>

namespace Engine {

class AudioMixer;
class AudioDevice;

struct AudioOptions {
    // Which output plays the sound: a name of AudioBackends ("null": headless, plays by the frame
    // clock, heard by nobody; "sdl": the speakers, or the headless output after one error line when
    // none opens), or "auto": the first output that opens, the headless one when none does.
    std::string backend = "null";
    // When set, everything mixed is also written to this WAV file (32-bit float).
    std::string capturePath;
    int sampleRate = 48000;
    int channels = 2;
};

// The process's sound output: one mixer and the device that pulls from it. Sources reach it
// through here; it starts the headless output by itself on first use when nobody started one.
class Audio {
public:
    // Closes the running output (finishing its capture) and opens the asked one. Throws
    // AudioDeviceError only when the capture file cannot be made, and BackendError for an output
    // nobody registered.
    static void Start(const AudioOptions& options);
    // Closes the output and finishes the capture; the next use starts the headless output.
    static void Shutdown();

    static AudioMixer& mixer();
    // Whether an output is open (without opening one).
    static bool running();
    // Counts the outputs started, so sources notice that their voices belong to an older mixer.
    static std::uint32_t epoch();
    // "null" or "sdl" (nothing started yet: "null", which the first use starts).
    static std::string backendName();
    static int outputSampleRate();
    static int outputChannels();

    // Brings a clock-driven output up to the present; every command and query of a source calls it.
    static void Sync();

    // Makes AudioSource usable in templates.
    static void RegisterComponents();
};

}  // namespace Engine
