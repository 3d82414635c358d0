// A sound file as a bundle brings it. Input: one byte choosing how the clip is held (decoded whole or
// streamed) and at which output rate it is mixed, then the file's bytes. Any bytes either load or are
// refused with a log line; whatever loads is mixed for a while, looping, and must stay finite and
// under full scale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Debug.h"

// libsndfile's Ogg reader drops the Vorbis setup it made when some broken streams fail to open:
// memory the caller never sees and cannot free. Everything else must be returned.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleOutput(false), true);
    (void)quiet;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    Engine::AudioClipLimits limits;
    limits.maxDecodedSamples = 1 << 16;  // the fuzzer's memory, not the engine's limit
    limits.streamAboveSeconds = (mode & 1) ? 0.01 : 60;
    auto clip = Engine::AudioClip::Load(std::span<const std::uint8_t>(data + 1, size - 1), "fuzz", limits);
    if (!clip) return 0;
    if (clip->samples() < 1 || clip->channels() < 1 || clip->frequency() < 1) __builtin_trap();

    static const int kRates[] = {8000, 22050, 44100, 48000};
    Engine::AudioMixer mixer(kRates[(mode >> 1) & 3], (mode & 8) ? 1 : 2);
    const auto voice = mixer.AddVoice();
    mixer.Play(voice, clip, 1, true, 1.0f, (mode & 16) ? clip->samples() / 2 : 0);
    std::vector<float> out(512 * 2);
    for (int block = 0; block < 8; ++block) {
        mixer.Mix(out.data(), 512);
        for (int i = 0; i < 512 * mixer.channels(); ++i) {
            if (!(std::fabs(out[static_cast<std::size_t>(i)]) < 1.0f)) __builtin_trap();
        }
    }
    return 0;
}
