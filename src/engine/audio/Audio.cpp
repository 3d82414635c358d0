/*
 * Keeps the process's single sound output in a function-local static and opens it on demand.
 * Opening closes the old output, picks an SDL or headless device, builds a mixer in that device's
 * format, adds a capture if asked, and only then lets the device pull. Calls that need an output
 * go through Running, which opens a headless one when there is none; running and backendName only
 * look.
 */
#include "engine/audio/Audio.h"

#include <memory>

#include "engine/audio/AudioCapture.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/null/NullAudioDevice.h"
#include "engine/audio/sdl/SdlAudioDevice.h"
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

    // The capture depends on this order too: the device may write to it until its Close returns.
    // On an output already closed this does nothing.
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
    o.Close();
    std::unique_ptr<AudioDevice> device;
    if (options.backend != AudioBackend::Null) {
        try {
            device = std::make_unique<SdlAudioDevice>(options.sampleRate, options.channels);
        } catch (const AudioDeviceError& e) {
            const std::string text = std::string(e.what()) + "; sounds play silently";
            // A device asked for by name is an error when it fails; under Auto the silent output
            // is an accepted result.
            if (options.backend == AudioBackend::Sdl) {
                Debug::LogError(text);
            } else {
                Debug::Log(text);
            }
        }
    }
    if (!device) device = std::make_unique<NullAudioDevice>(options.sampleRate, options.channels);
    o.mixer = std::make_unique<AudioMixer>(device->sampleRate(), device->channels());
    if (!options.capturePath.empty()) {
        try {
            o.capture =
                std::make_unique<AudioCapture>(options.capturePath, device->sampleRate(), device->channels());
        } catch (...) {
            // The stored device is still null here, so after the throw the output counts as closed
            // and the next use opens the headless one.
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
    // Shutdown counts as well: a first start gives 1, shutdown 2 and the next use 3, so voices of
    // the closed mixer are already out of date.
    ++o.epoch;
}

AudioMixer& Audio::mixer() {
    return *Running().mixer;
}

bool Audio::running() {
    return TheOutput().device != nullptr;
}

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

std::optional<AudioBackend> Audio::ParseBackend(std::string_view name) {
    if (name == "null") return AudioBackend::Null;
    if (name == "sdl") return AudioBackend::Sdl;
    if (name == "auto") return AudioBackend::Auto;
    return std::nullopt;
}

}  // namespace Engine
