/*
 * Mixes voices into one interleaved float block, with the controlling side and the mixing side
 * kept apart. Public calls only queue commands under a mutex; Mix takes the whole queue at once,
 * applies it in order, and adds each active voice into the block before limiting the sum. The
 * voices belong to the mixing side alone and need no lock. News travels back through each voice's
 * shared VoiceStatus, whose atomics hold the position and the generations that started and ended.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioClip.h"

namespace Engine {

// Playback state of one voice, changed only from within Mix. A stopped or finished voice stays in
// the list without a clip until it is removed.
struct AudioMixer::Voice {
    VoiceId id;
    std::shared_ptr<VoiceStatus> status;
    std::shared_ptr<AudioClip> clip;
    std::uint32_t generation = 0;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    float volume = 1;
    std::int64_t frame = 0;  // the clip frame at or before the play position
    double fraction = 0;     // how far past `frame` the position is, in [0, 1)
    // A streamed clip's window of samples: frames [windowStart, windowStart + windowFrames).
    std::vector<float> window;
    // With windowFrames at 0 nothing is buffered, and windowStart is the frame the stream already
    // stands at.
    std::int64_t windowStart = 0;
    std::int64_t windowFrames = 0;
};

AudioMixer::AudioMixer(int sampleRate, int channels) : m_sampleRate(sampleRate), m_channels(channels) {}
AudioMixer::~AudioMixer() = default;

// The id can be used at once: the queue keeps its order, so Add is applied before any command sent
// with it. m_statuses is not locked, so adding, removing and looking up a status belong on one
// thread.
AudioMixer::VoiceId AudioMixer::AddVoice() {
    const VoiceId id = m_nextId++;
    auto status = std::make_shared<VoiceStatus>();
    m_statuses.emplace_back(id, status);
    Send({Op::Add, id, nullptr, std::move(status)});
    return id;
}

// Null for an unknown or removed id. A status already handed out stays valid after removal,
// because the pointer is shared.
std::shared_ptr<const VoiceStatus> AudioMixer::status(VoiceId id) const {
    for (const auto& [voice, s] : m_statuses) {
        if (voice == id) return s;
    }
    return nullptr;
}

// The generation is the caller's tag for this play; it comes back in the status when the play
// starts and when it runs out, so an old play's end is not taken for the new one's.
void AudioMixer::Play(VoiceId id, std::shared_ptr<AudioClip> clip, std::uint32_t generation, bool loop,
                      float volume, std::int64_t startFrame) {
    Command c{Op::Play, id, std::move(clip)};
    c.generation = generation;
    c.flag = loop;
    c.volume = volume;
    c.frame = startFrame;
    Send(std::move(c));
}
void AudioMixer::Stop(VoiceId id) {
    Send({Op::Stop, id});
}
void AudioMixer::Pause(VoiceId id) {
    Send({Op::Pause, id});
}
void AudioMixer::Resume(VoiceId id) {
    Send({Op::Resume, id});
}
void AudioMixer::SetVolume(VoiceId id, float volume) {
    Command c{Op::Volume, id};
    c.volume = volume;
    Send(std::move(c));
}
void AudioMixer::SetLoop(VoiceId id, bool loop) {
    Command c{Op::Loop, id};
    c.flag = loop;
    Send(std::move(c));
}
void AudioMixer::Seek(VoiceId id, std::int64_t frame) {
    Command c{Op::Seek, id};
    c.frame = frame;
    Send(std::move(c));
}
// The status disappears from lookup now, but the voice itself goes only when the next Mix applies
// the command.
void AudioMixer::RemoveVoice(VoiceId id) {
    std::erase_if(m_statuses, [id](const auto& entry) { return entry.first == id; });
    Send({Op::Remove, id});
}

void AudioMixer::Send(Command command) {
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(command));
}

AudioMixer::Voice* AudioMixer::Find(VoiceId id) {
    for (auto& v : m_voices) {
        if (v->id == id) return v.get();
    }
    return nullptr;
}

// Clamps into the clip: in a clip of 100 frames, 250 becomes 99 and -5 becomes 0. Buffered samples
// are dropped, and the stream is positioned here so that the first read in sampleOf need not do it
// again.
void AudioMixer::StartAt(Voice& v, std::int64_t frame) {
    const std::int64_t length = v.clip ? v.clip->samples() : 0;
    v.frame = length > 0 ? std::clamp<std::int64_t>(frame, 0, length - 1) : 0;
    v.fraction = 0;
    v.windowFrames = 0;
    v.status->position.store(v.frame, std::memory_order_relaxed);
    if (v.clip && v.clip->streamed()) v.clip->SetStreamPosition(static_cast<int>(v.frame));
    v.windowStart = v.frame;
}

void AudioMixer::Apply(Command& c) {
    if (c.op == Op::Add) {
        auto v = std::make_unique<Voice>();
        v->id = c.id;
        v->status = std::move(c.status);
        m_voices.push_back(std::move(v));
        return;
    }
    if (c.op == Op::Remove) {
        std::erase_if(m_voices, [&c](const auto& v) { return v->id == c.id; });
        return;
    }
    Voice* v = Find(c.id);
    // A command for a voice that is already gone is ignored.
    if (!v) return;
    switch (c.op) {
        case Op::Play:
            v->clip = std::move(c.clip);
            v->generation = c.generation;
            v->loop = c.flag;
            v->volume = c.volume;
            v->playing = v->clip != nullptr;
            v->paused = false;
            StartAt(*v, c.frame);
            // Stored last and with release order, so a reader that acquires this generation also
            // sees the position StartAt stored for it.
            v->status->startedGeneration.store(v->generation, std::memory_order_release);
            break;
        // Does not touch endedGeneration: that one marks only a play that reached its end by
        // itself.
        case Op::Stop:
            v->playing = false;
            v->paused = false;
            v->clip.reset();
            break;
        case Op::Pause:
            v->paused = true;
            break;
        // Lifts a pause only; a stopped voice has playing false and stays silent.
        case Op::Resume:
            v->paused = false;
            break;
        case Op::Volume:
            v->volume = c.volume;
            break;
        case Op::Loop:
            v->loop = c.flag;
            break;
        case Op::Seek:
            // Keeps generation, volume and the playing and paused flags, so a paused voice stays
            // paused at its new place.
            if (v->clip) StartAt(*v, c.frame);
            break;
        case Op::Add:
        case Op::Remove:
            break;
    }
}

// Leaves quiet samples exactly as they are and bends louder ones below full scale. NaN becomes 0
// and an infinity a value just under 1 with its sign. The final min is needed because tanh rounds
// to exactly 1 for large input.
float AudioMixer::Limit(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    if (!std::isfinite(a))
        return std::isnan(x) ? 0.0f : std::copysign(1.0f, x) * (kKnee + (1 - kKnee) * 0.999f);
    // The tanh bend meets the identity with the same slope at the knee and approaches 1.
    const float bent = kKnee + (1 - kKnee) * std::tanh((a - kKnee) / (1 - kKnee));
    return std::copysign(std::min(bent, 0.99999f), x);
}

void AudioMixer::Mix(float* out, std::size_t frames) {
    {
        // The lock covers just the swap, so senders never wait for a block to be mixed. The two
        // vectors trade places each time and keep their capacity.
        std::lock_guard lock(m_queueMutex);
        m_taken.swap(m_queue);
    }
    // Applied before any sample is made, so a change takes effect at a block's start, not inside
    // it.
    for (Command& c : m_taken)
        Apply(c);
    m_taken.clear();

    // MixVoice adds to the block, so it has to start at zero.
    std::memset(out, 0, frames * static_cast<std::size_t>(m_channels) * sizeof(float));
    for (auto& v : m_voices) {
        if (v->playing && !v->paused && v->clip) MixVoice(*v, out, frames);
    }
    // Limits the sum, not the single voice: two voices at 0.8 make 1.6, which is bent to below 1.
    const std::size_t n = frames * static_cast<std::size_t>(m_channels);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Limit(out[i]);
}

void AudioMixer::MixVoice(Voice& v, float* out, std::size_t frames) {
    AudioClip& clip = *v.clip;
    const int cc = clip.channels();
    const std::int64_t length = clip.samples();
    // Clip frames per output frame: 44100 Hz into 48000 Hz gives 0.91875, and 96000 Hz gives 2.
    const double step = static_cast<double>(clip.frequency()) / m_sampleRate;
    const float vol = std::clamp(v.volume, 0.0f, 1.0f);
    const bool streamed = clip.streamed();
    const float* data = streamed ? nullptr : clip.data().data();
    const int oc = m_channels;

    // Streamed clips are read in blocks into the voice's window; frames past the window (the one
    // after the last, which interpolation needs) are read on demand.
    auto sampleOf = [&](std::int64_t f, int ch) -> float {
        // Reached when interpolating the last frame. Without a loop it blends towards silence; a
        // decoded looping clip blends into its first frame, so frame 100 of 100 reads frame 0.
        if (f >= length) {
            if (!v.loop) return 0.0f;
            f -= length;
            if (streamed) return 0.0f;  // the start of a streamed clip is read again at the loop
        }
        if (!streamed) return data[f * cc + ch];
        if (f < v.windowStart || f >= v.windowStart + v.windowFrames) {
            constexpr std::int64_t kWindow = 4096;
            // Reading straight on needs no repositioning: after window 0 to 4095, frame 4096
            // simply continues the stream. In a clip of 5000 frames that next window holds the
            // remaining 904.
            if (f != v.windowStart + v.windowFrames) clip.SetStreamPosition(static_cast<int>(f));
            v.windowStart = f;
            v.windowFrames = std::min(kWindow, length - f);
            v.window.resize(static_cast<std::size_t>(v.windowFrames * cc));
            clip.ReadStream(v.window);
        }
        return v.window[static_cast<std::size_t>((f - v.windowStart) * cc + ch)];
    };
    // Mono output gets the average, so 1.0 and 0.5 give 0.75 before volume. With more than two
    // output channels only the first two receive sound.
    auto emit = [&](std::size_t i, float l, float r) {
        if (oc == 1) {
            out[i] += vol * 0.5f * (l + r);
        } else {
            out[i * static_cast<std::size_t>(oc)] += vol * l;
            out[i * static_cast<std::size_t>(oc) + 1] += vol * r;
        }
    };
    // Moves on by whole frames and keeps the rest: a fraction of 0.5 plus a step of 0.91875 gives
    // one frame and 0.41875.
    auto advance = [&step](std::int64_t& frame, double& fraction) {
        fraction += step;
        if (fraction >= 1) {
            const double whole = std::floor(fraction);
            frame += static_cast<std::int64_t>(whole);
            fraction -= whole;
        }
    };
    // At or past the clip's end: loop, or end the voice (false).
    auto wrap = [&]() -> bool {
        if (v.frame < length) return true;
        if (v.loop) {
            // Modulo, since a large step can land well past the end: frame 101 of 100 becomes 1.
            // The fraction is kept, so the loop causes no drift.
            v.frame %= length;
            if (streamed) {
                clip.SetStreamPosition(static_cast<int>(v.frame));
                v.windowStart = v.frame;
                v.windowFrames = 0;
            }
            return true;
        }
        v.playing = false;
        // This may free the clip, leaving the clip reference and the data pointer invalid, so a
        // false result must end MixVoice at once. That return also skips the closing position
        // store and keeps the 0 set here.
        v.clip.reset();
        v.status->position.store(0, std::memory_order_relaxed);
        v.status->endedGeneration.store(v.generation, std::memory_order_release);
        return false;
    };

    std::size_t i = 0;
    while (i < frames) {
        if (!streamed) {
            // The common case: both frames of the interpolation lie inside a decoded clip.
            std::int64_t f = v.frame;
            double fraction = v.fraction;
            // Needs no interpolation, so it can run through the clip's last frame as well.
            if (step == 1 && fraction == 0 && oc == 2 && cc <= 2) {
                // Same rate: the clip's frames are the output's.
                const auto n = static_cast<std::size_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(frames - i), length - f));
                float* o = out + i * 2;
                const float* in = data + f * cc;
                if (cc == 1) {
                    for (std::size_t k = 0; k < n; ++k) {
                        o[2 * k] += vol * in[k];
                        o[2 * k + 1] += vol * in[k];
                    }
                } else {
                    for (std::size_t k = 0; k < 2 * n; ++k)
                        o[k] += vol * in[k];
                }
                i += n;
                f += static_cast<std::int64_t>(n);
            } else if (cc == 1) {
                // Stops one frame early so that data[f + 1] stays inside the clip; the last frame
                // is left to the slower path below.
                for (; i < frames && f + 1 < length; ++i) {
                    const float a = data[f];
                    const float s = a + (data[f + 1] - a) * static_cast<float>(fraction);
                    emit(i, s, s);
                    advance(f, fraction);
                }
            } else {
                for (; i < frames && f + 1 < length; ++i) {
                    // Samples are interleaved, so at[cc] is the same channel one frame later.
                    // Channels of the clip after the second are not heard.
                    const float* at = data + f * cc;
                    const float t = static_cast<float>(fraction);
                    emit(i, at[0] + (at[cc] - at[0]) * t, at[1] + (at[cc + 1] - at[1]) * t);
                    advance(f, fraction);
                }
            }
            // wrap works on the voice's own position, so the local copies must be written back
            // first.
            v.frame = f;
            v.fraction = fraction;
            if (!wrap()) return;
            if (i == frames) break;
        }
        // The last frame of a clip (its neighbour is past the end) and streamed clips.
        const float t = static_cast<float>(v.fraction);
        if (cc == 1) {
            const float a = sampleOf(v.frame, 0);
            // At a zero fraction the neighbour is not read, which spares a streamed clip from
            // moving its window on too early.
            const float s = t == 0 ? a : a + (sampleOf(v.frame + 1, 0) - a) * t;
            emit(i, s, s);
        } else {
            const float a0 = sampleOf(v.frame, 0), a1 = sampleOf(v.frame, 1);
            if (t == 0) {
                emit(i, a0, a1);
            } else {
                emit(i, a0 + (sampleOf(v.frame + 1, 0) - a0) * t, a1 + (sampleOf(v.frame + 1, 1) - a1) * t);
            }
        }
        ++i;
        advance(v.frame, v.fraction);
        if (!wrap()) return;
    }
    // Published once per block, so readers see the position advance in steps of a block.
    v.status->position.store(v.frame, std::memory_order_relaxed);
}

}  // namespace Engine
