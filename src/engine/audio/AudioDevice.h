#pragma once

#include <stdexcept>

#include "engine/core/Errors.h"

namespace Engine {

class AudioMixer;
class AudioCapture;

// An output could not be opened.
class AudioDeviceError : public Engine::Error {
public:
    explicit AudioDeviceError(const std::string& message) : Engine::Error("audio", message) {}
};

// Where the mixed sound goes. A device pulls blocks from the mixer, on its own thread or, for one
// without a thread, when the main thread syncs it.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* name() const = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // Starts pulling from the mixer; whatever is mixed also goes to the capture when one is given.
    virtual void Start(AudioMixer* mixer, AudioCapture* capture) = 0;
    // Called before each command and query of the main thread: a device without a thread of its
    // own mixes up to the present here.
    virtual void Sync() {}
    // Stops pulling; returns once the mixer is no longer in use.
    virtual void Close() = 0;
};

}  // namespace Engine
