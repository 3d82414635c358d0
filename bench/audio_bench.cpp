// Sound: (a) the mixer summing all twelve channels of the audio manager into 48 kHz stereo, as CPU
// time per second of sound (a device needs it far below 1); (b) decoding a 30-second Ogg Vorbis clip
// through the clip loader against libsndfile's own plain read loop over the same bytes.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Debug.h"

namespace {

// Makes its own test sound, times the mixer and two decoders over it, and prints how they compare.
// Tone supplies the samples, both for the mixer's clips and for the Ogg bytes that the two
// decoding benchmarks share, so both decode the same input. As results arrive, AudioReporter
// passes them to its base for the decoding ratio and keeps the mixer's CPU time for one more line
// at the end. The benchmark names and time units set at registration must agree with what
// AudioReporter and main look for.
constexpr int kOutRate = 48000;
constexpr double kMixSeconds = 10;

// Interleaved sine samples: with two channels, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7.
// Channels lie 3 Hz apart, so left and right differ. A peak of 0.05 lets twelve tones add up to at
// most 0.6, inside the -1 to 1 range.
std::vector<float> Tone(double hz, double seconds, int rate, int channels) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(0.05 * std::sin(2 * std::numbers::pi * (hz + 3 * c) * t));
    }
    return out;
}

// The twelve channels as a game fills them: eight short sounds and four music loops, half of them at
// 44.1 kHz (so converted), mono and stereo, all looping so every channel plays throughout.
void BM_Mix12Channels10s(benchmark::State& state) {
    std::vector<std::shared_ptr<Engine::AudioClip>> clips;
    for (int i = 0; i < 12; ++i) {
        // Odd clips get 44.1 kHz, and every third one from clip 0 is mono. Clip 3 is thus a mono
        // 44.1 kHz sound of 0.7 seconds, clip 10 a stereo 48 kHz loop of 5 seconds.
        const int rate = i % 2 ? 44100 : 48000;
        const int channels = i % 3 ? 2 : 1;
        const double seconds = i < 8 ? 0.7 : 5.0;
        // The length is the same truncated product that Tone computes, so the samples set next
        // match the clip's length exactly.
        auto clip = Engine::AudioClip::Create("c" + std::to_string(i), static_cast<int>(seconds * rate),
                                              channels, rate, false);
        clip->SetData(Tone(200 + 50 * i, seconds, rate, channels), 0);
        clips.push_back(std::move(clip));
    }
    Engine::AudioMixer mixer(kOutRate, 2);
    std::uint32_t generation = 0;
    for (const auto& clip : clips)
        mixer.Play(mixer.AddVoice(), clip, ++generation, true, 0.8f, 0);
    constexpr std::size_t kBlock = 1024;  // a device's usual request
    std::vector<float> out(kBlock * 2);
    const auto total = static_cast<std::size_t>(kMixSeconds * kOutRate);
    for (auto _ : state) {
        for (std::size_t done = 0; done < total; done += kBlock) {
            // The last block is short: 480,000 frames make 468 blocks of 1024 and one of 768.
            // Without the min, an iteration would mix more than ten seconds and the CPU figure
            // would be too high.
            mixer.Mix(out.data(), std::min(kBlock, total - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
}
// AudioReporter divides this benchmark's CPU time by 1e3, so the unit has to stay milliseconds.
BENCHMARK(BM_Mix12Channels10s)->Unit(benchmark::kMillisecond);

// 30 seconds of stereo music at 44.1 kHz, encoded once.
const std::vector<std::uint8_t>& Ogg30s() {
    // The static initializer runs on the first call only. Both decoders call this before their
    // timed loops, so encoding is never part of a measurement.
    static const std::vector<std::uint8_t> bytes = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "hollin-audio-bench.ogg";
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
        if (!f) {
            std::fprintf(stderr, "cannot write %s: %s\n", file.string().c_str(), sf_strerror(nullptr));
            std::exit(1);
        }
        const std::vector<float> music = Tone(330, 30, 44100, 2);
        // The count is in frames, not floats: 2,646,000 samples in stereo are 1,323,000 frames.
        sf_writef_float(f, music.data(), static_cast<sf_count_t>(music.size() / 2));
        // Closing writes out the encoder's last data, so it must come before the file is read
        // back.
        sf_close(f);
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(file);
        return b;
    }();
    return bytes;
}

void BM_DecodeOgg30s_ClipLoader(benchmark::State& state) {
    const auto& bytes = Ogg30s();
    for (auto _ : state) {
        auto clip = Engine::AudioClip::Load(bytes, "music");
        // Up to 4096 frames, about 93 ms, may be missing at 44.1 kHz. The check keeps a failed or
        // cut-off decode from passing as a fast one.
        if (!clip || clip->samples() < 30 * 44100 - 4096) state.SkipWithError("the clip did not decode");
        benchmark::DoNotOptimize(clip);
    }
}
BENCHMARK(BM_DecodeOgg30s_ClipLoader)->Unit(benchmark::kMillisecond);

// The peer: libsndfile's documented virtual-I/O open and one read of every frame into a buffer sized
// from the header.
struct Memory {
    const std::uint8_t* data;
    sf_count_t size, pos;
};
sf_count_t Len(void* u) {
    return static_cast<Memory*>(u)->size;
}
// The origin is the current position, the end or the start: in 100 bytes, an offset of -10 from
// SEEK_END gives 90.
sf_count_t Seek(sf_count_t o, int w, void* u) {
    auto* m = static_cast<Memory*>(u);
    m->pos = (w == SEEK_CUR ? m->pos : w == SEEK_END ? m->size : 0) + o;
    return m->pos;
}
// Hands over no more than is left: with 100 bytes and the position at 90, a request for 64 returns
// 10, and the next returns 0, the end of the data.
sf_count_t Read(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<Memory*>(u);
    n = std::min(n, m->size - m->pos);
    std::memcpy(p, m->data + m->pos, static_cast<std::size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t Tell(void* u) {
    return static_cast<Memory*>(u)->pos;
}

void BM_DecodeOgg30s_SndfileReadLoop(benchmark::State& state) {
    const auto& bytes = Ogg30s();
    // The callbacks are matched by position: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{&Len, &Seek, &Read, &Write, &Tell};
    for (auto _ : state) {
        // A new cursor for each pass, since the last decode left its own at a later position. It
        // has to outlive the open handle, which keeps a pointer to it.
        Memory m{bytes.data(), static_cast<sf_count_t>(bytes.size()), 0};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
        std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
        const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        if (got < 30 * 44100 - 4096) state.SkipWithError("the peer did not decode");
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_DecodeOgg30s_SndfileReadLoop)->Unit(benchmark::kMillisecond);

// The ratio pairs of the other benchmarks, and the mixer's CPU time per second of sound it made.
class AudioReporter : public Bench::RatioReporter {
public:
    using RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_name.str() != "BM_Mix12Channels10s") continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // A median replaces any earlier figure, and single runs no longer count once one is
            // stored. Without repetitions the latest single run is used.
            if (median || (r.run_type == Run::RT_Iteration && !m_fromMedian)) {
                m_mixCpuSeconds = r.GetAdjustedCPUTime() / 1e3;  // reported in milliseconds
                m_fromMedian = median;
            }
        }
    }
    void Finalize() override {
        RatioReporter::Finalize();
        // Stays 0 when the mixer benchmark was filtered out or failed, and then no line is
        // printed. A median of 60 ms would print as 0.06 / 10 = 0.006.
        if (m_mixCpuSeconds > 0)
            std::printf("%-52s %12.4f %12.1f %8.4f  %s\n", "mix 12 channels: CPU seconds / seconds of sound",
                        m_mixCpuSeconds, kMixSeconds, m_mixCpuSeconds / kMixSeconds, "<= 0.01");
        std::fflush(stdout);
    }

private:
    double m_mixCpuSeconds = 0;
    bool m_fromMedian = false;
};

}  // namespace

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleOutput(false);
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5",
                interleave = "--benchmark_enable_random_interleaving=true",
                aggregates = "--benchmark_report_aggregates_only=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string_view(a).starts_with("--benchmark_repetitions");
    // All three flags are added or none: a caller who sets the repetitions also decides on
    // interleaving and aggregates.
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
        args.push_back(aggregates.data());
    }
    // Counted before the closing null pointer is added, as argc leaves it out too.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // The shared helper would build a plain RatioReporter, so the start-up steps are repeated here
    // to pass this one. A pair whose names don't match the registered ones is left out of the
    // table without a message.
    AudioReporter reporter({{"BM_DecodeOgg30s_ClipLoader", "BM_DecodeOgg30s_SndfileReadLoop", "<= 1.1"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
