/*
 * Keeps one process-wide output, a device pulling from a mixer with an optional capture, and opens
 * it on demand. Start replaces whatever is open, while accessors that need a device go through
 * Running, which opens the default headless output when there is none. The epoch rises with each
 * completed open and each shutdown, so voices made on an earlier mixer can be told apart.
 */
#include "engine/audio/Audio.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackends.h"
#include "engine/audio/AudioCapture.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"

namespace Engine {

namespace {

struct Output {
    // The mixer outlives the device's use of it: the device is closed first.
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<AudioCapture> capture;
    std::unique_ptr<AudioDevice> device;
    std::uint32_t epoch = 0;

    // Start gave the device a raw pointer to the capture too, so that also goes only after the
    // device.
    void Close() {
        if (device) device->Close();
        device.reset();
        capture.reset();
        mixer.reset();
    }
    ~Output() { Close(); }
};

Output& TheOutput() {
    static Output output;
    return output;
}

void Open(const AudioOptions& options) {
    Output& o = TheOutput();
    // Closed before anything is tried, so a throw further down leaves no output open.
    o.Close();
    const auto& backends = AudioBackends();
    const bool pick = options.backend == "auto";
    const std::vector<std::string> tries = pick ? backends.Candidates() : std::vector{options.backend};
    std::unique_ptr<AudioDevice> device;
    // Reaching the headless name ends the loop and leaves its creation to the fallback below. With
    // sdl then null, a failed sdl stops at index 1; asking for null tries nothing here.
    for (std::size_t i = 0; i < tries.size() && tries[i] != backends.headless(); ++i) {
        try {
            device = backends.Create(tries[i], options.sampleRate, options.channels);
            break;
        } catch (const AudioDeviceError& e) {
            // The last word of a failure that leaves only the headless output says what comes of it.
            std::string text = e.what();
            if (i + 1 == tries.size() || tries[i + 1] == backends.headless())
                text += "; sounds play silently";
            if (pick) {
                Debug::Log(text);
            } else {
                Debug::LogError(text);
            }
        }
    }
    if (!device) device = backends.Create(backends.headless(), options.sampleRate, options.channels);
    o.mixer = std::make_unique<AudioMixer>(device->sampleRate(), device->channels());
    if (!options.capturePath.empty()) {
        try {
            o.capture =
                std::make_unique<AudioCapture>(options.capturePath, device->sampleRate(), device->channels());
        } catch (...) {
            // o.device is still empty, so running() stays false and the next use opens the
            // headless output.
            device->Close();
            o.mixer.reset();
            throw;
        }
    }
    device->Start(o.mixer.get(), o.capture.get());
    o.device = std::move(device);
    ++o.epoch;
}

Output& Running() {
    Output& o = TheOutput();
    if (!o.device) Open({});
    return o;
}

}  // namespace

void Audio::Start(const AudioOptions& options) {
    Open(options);
}

void Audio::Shutdown() {
    Output& o = TheOutput();
    o.Close();
    ++o.epoch;
}

AudioMixer& Audio::mixer() {
    return *Running().mixer;
}

bool Audio::running() {
    return TheOutput().device != nullptr;
}

// Opens an output first if needed, so the count belongs to the mixer a caller then gets.
std::uint32_t Audio::epoch() {
    return Running().epoch;
}

std::string Audio::backendName() {
    Output& o = TheOutput();
    return o.device ? o.device->name() : "null";
}

int Audio::outputSampleRate() {
    return Running().device->sampleRate();
}

int Audio::outputChannels() {
    return Running().device->channels();
}

void Audio::Sync() {
    Running().device->Sync();
}

void Audio::RegisterComponents() {
    RegisterComponent<AudioSource>("AudioSource");
}

}  // namespace Engine
