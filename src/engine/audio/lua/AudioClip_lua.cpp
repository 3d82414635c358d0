#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/lua/Register.h"

namespace {

using Engine::AudioClip;
using Reader = std::function<std::vector<float>(int)>;
using SetPosition = std::function<void(int)>;

// A script's reader answers a table of samples for the count asked. Scripts run on the main thread
// only, so a clip made from Lua is read whole now even when asked to stream; the position callback
// hears 0 before that read.
std::shared_ptr<AudioClip> Create(const std::string& name, int lengthSamples, int channels, int frequency,
                                  bool stream, Reader reader, SetPosition setPosition) {
    (void)stream;
    AudioClip::PCMReaderCallback fill;
    if (reader) {
        fill = [reader = std::move(reader)](std::span<float> data) {
            const std::vector<float> got = reader(static_cast<int>(data.size()));
            std::copy_n(got.begin(), std::min(got.size(), data.size()), data.begin());
        };
    }
    AudioClip::PCMSetPositionCallback moved;
    if (setPosition) moved = [setPosition = std::move(setPosition)](int at) { setPosition(at); };
    return AudioClip::Create(name, lengthSamples, channels, frequency, false, std::move(fill),
                             std::move(moved));
}

}  // namespace

void Register_AudioClip(Engine::Lua::Binder& b) {
    b.Class<AudioClip>("UnityEngine", "AudioClip")
        .Static(
            "Create",
            [](const std::string& name, int length, int channels, int frequency, bool stream) {
                return Create(name, length, channels, frequency, stream, {}, {});
            },
            [](const std::string& name, int length, int channels, int frequency, bool stream, Reader reader) {
                return Create(name, length, channels, frequency, stream, std::move(reader), {});
            },
            &Create)
        .Property("name", [](const AudioClip& c) { return c.name(); })
        .Property("length", [](const AudioClip& c) { return c.length(); })
        .Property("samples", [](const AudioClip& c) { return c.samples(); })
        .Property("channels", [](const AudioClip& c) { return c.channels(); })
        .Property("frequency", [](const AudioClip& c) { return c.frequency(); })
        // Samples from a frame on, as a table of `count` numbers (nil for a streamed clip or a bad offset).
        .Method("GetData",
                [](const AudioClip& c, int count, int offsetSamples) -> std::optional<std::vector<float>> {
                    if (count < 0 || count > c.samples() * c.channels()) return std::nullopt;
                    std::vector<float> out(static_cast<std::size_t>(count));
                    if (!c.GetData(out, offsetSamples)) return std::nullopt;
                    return out;
                })
        .Method("SetData", [](AudioClip& c, const std::vector<float>& data, int offsetSamples) {
            return c.SetData(data, offsetSamples);
        });
}
