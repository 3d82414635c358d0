/*
 * Keeps the main-thread state of one sound source and turns its calls into commands for a mixer
 * voice. Playback commands go through Voice(), which makes the voice on first use and again when
 * the output's epoch changes. Each Play takes a new generation number, and the mixer reports
 * starts and ends by that number, so a late report about an earlier play is not taken for the
 * present one. m_state holds what was last asked for: a play that ran out still reads Playing
 * there, so it is read together with Ended().
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Debug.h"

namespace Engine {

AudioMixer::VoiceId AudioSource::Voice() const {
    Audio::Sync();
    if (m_voice == 0 || m_epoch != Audio::epoch()) {
        m_voice = Audio::mixer().AddVoice();
        m_status = Audio::mixer().status(m_voice);
        m_epoch = Audio::epoch();
    }
    return m_voice;
}

bool AudioSource::Ended() const {
    // Before the first Play both numbers can be 0, which reads as ended, so callers test m_state
    // first.
    return m_status && m_status->endedGeneration.load(std::memory_order_acquire) == m_generation;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == m_clip) return;
    if (m_state != State::Stopped) Stop();
    m_clip = std::move(clip);
    // A start position set earlier counts frames of the old clip, so it does not carry over.
    m_startFrame = 0;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Debug::LogWarning("Can not play a disabled audio source", this);
        return;
    }
    if (!m_clip) return;
    const AudioMixer::VoiceId voice = Voice();
    Audio::mixer().Play(voice, m_clip, ++m_generation, m_loop, m_volume, m_startFrame);
    m_state = State::Playing;
    // Kept for time(), which answers this frame until the mixer reports that it has begun this
    // generation.
    m_playFrame = m_startFrame;
    m_startFrame = 0;
}

void AudioSource::Stop() {
    if (m_state == State::Stopped && m_voice == 0) return;
    Audio::mixer().Stop(Voice());
    m_state = State::Stopped;
    m_startFrame = 0;
}

void AudioSource::Pause() {
    if (m_state != State::Playing || Ended()) return;
    Audio::mixer().Pause(Voice());
    m_state = State::Paused;
}

void AudioSource::UnPause() {
    if (m_state != State::Paused) return;
    Audio::mixer().Resume(Voice());
    m_state = State::Playing;
}

void AudioSource::SetLoop(bool loop) {
    m_loop = loop;
    if (m_state != State::Stopped && !Ended()) Audio::mixer().SetLoop(Voice(), loop);
}

void AudioSource::SetVolume(float volume) {
    // NaN is caught first because std::clamp would pass it through; it becomes silence.
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (m_state != State::Stopped && !Ended()) Audio::mixer().SetVolume(Voice(), m_volume);
}

bool AudioSource::isPlaying() const {
    if (m_state != State::Playing) return false;
    // Called for its effect: it syncs the output and renews a stale m_status before Ended() reads
    // it.
    Voice();
    return !Ended();
}

float AudioSource::time() const {
    if (!m_clip) return 0;
    if (m_state == State::Stopped)
        return static_cast<float>(m_startFrame) / static_cast<float>(m_clip->frequency());
    Voice();
    if (Ended()) return 0;
    // A play the output has not begun yet (a device thread takes commands per block) is at its start.
    const std::int64_t frame = m_status->startedGeneration.load(std::memory_order_acquire) == m_generation
                                   ? m_status->position.load(std::memory_order_relaxed)
                                   : m_playFrame;
    return static_cast<float>(frame) / static_cast<float>(m_clip->frequency());
}

void AudioSource::SetTime(float seconds) {
    if (!m_clip || !std::isfinite(seconds)) return;
    // For a clip of 2000 samples at 1000 Hz, 1.5 s gives frame 1500, while 2.5 s gives 2500 and is
    // held to the last frame, 1999.
    const auto frame = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::floor(seconds * m_clip->frequency())), 0, m_clip->samples() - 1);
    // With nothing sounding there is no position to move, so the frame waits for the next Play,
    // which uses it once.
    if (m_state == State::Stopped || Ended()) {
        m_startFrame = frame;
    } else {
        Audio::mixer().Seek(Voice(), frame);
    }
}

void AudioSource::Fields(FieldTable<AudioSource>& f) {
    f.Add("loop", &AudioSource::SetLoop).Add("volume", &AudioSource::SetVolume);
}

void AudioSource::OnDisable() {
    if (m_state != State::Stopped) Stop();
}

void AudioSource::OnDestroy() {
    // A voice id has meaning only in the mixer of its own epoch, so one from an earlier output is
    // dropped without a command.
    if (m_voice != 0 && Audio::running() && m_epoch == Audio::epoch()) Audio::mixer().RemoveVoice(m_voice);
    m_voice = 0;
    m_status.reset();
}

}  // namespace Engine
