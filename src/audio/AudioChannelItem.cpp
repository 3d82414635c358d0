/*
 * Plays one clip at a time through an audio source added in Awake and ramps its volume with
 * coroutines. The source is given m_baseVolume times m_factor: fades move the first and
 * UpdateVolume the second, so a volume change during a fade does not disturb its progress.
 * m_fadeItr holds the running fade, which StopFade cancels before another starts, so that two
 * fades do not write the volume in turn.
 */
#include "audio/AudioChannelItem.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"

namespace {
// kFadeSteps times kFadeStep must stay 1 (50 * 0.02), or a fade-in would not end at full base
// volume.
constexpr int kFadeSteps = 50;
constexpr float kFadeStep = 0.02f;
constexpr float kFadeWait = 0.01f;
}  // namespace

void AudioChannelItem::Awake() {
    m_source = gameObject()->AddComponent<Engine::AudioSource>();
    m_baseVolume = 1;
}

void AudioChannelItem::SetBaseVolume(float volume) {
    m_baseVolume = volume;
    if (m_source) m_source->SetVolume(m_baseVolume * m_factor);
}

void AudioChannelItem::Play(std::shared_ptr<Engine::AudioClip> clip, bool loop, bool fadeIn) {
    if (!m_source) return;
    // A fade-out left running would stop the new clip when it completes; an unfaded play starts at
    // full base volume, since a faded-out channel would otherwise stay silent.
    StopFade();
    SetBaseVolume(fadeIn ? 0.0f : 1.0f);
    // The source gets its copy before the next line moves the clip away and leaves the parameter
    // empty.
    m_source->SetClip(clip);
    curClip = std::move(clip);
    m_source->SetLoop(loop);
    m_source->Play();
    if (fadeIn) m_fadeItr = StartCoroutine(FadeIn());
}

void AudioChannelItem::Stop(bool fadeOut) {
    if (!m_source) return;
    if (!fadeOut) {
        m_source->Stop();
        return;
    }
    StopFade();
    m_fadeItr = StartCoroutine(FadeOut(false));
}

void AudioChannelItem::Pause(bool fadeOut) {
    if (!m_source) return;
    if (!fadeOut) {
        m_source->Pause();
        return;
    }
    StopFade();
    m_fadeItr = StartCoroutine(FadeOut(true));
}

void AudioChannelItem::StopFade() {
    if (m_fadeItr) StopCoroutine(m_fadeItr);
    m_fadeItr = {};
}

bool AudioChannelItem::IsPlaying() const {
    return m_source && m_source->isPlaying();
}

void AudioChannelItem::UpdateVolume(float factor) {
    // Kept so that later base volume changes, fade steps included, use it: base 0.5 with factor
    // 0.4 is heard at 0.2.
    m_factor = factor;
    if (m_source) m_source->SetVolume(m_baseVolume * factor);
}

Engine::Routine AudioChannelItem::FadeIn() {
    for (int i = 0; i <= kFadeSteps; ++i) {
        SetBaseVolume(static_cast<float>(i) * kFadeStep);
        co_await Engine::WaitForSeconds(kFadeWait);
    }
    m_fadeItr = {};
}

Engine::Routine AudioChannelItem::FadeOut(bool pause) {
    for (int i = kFadeSteps; i >= 0; --i) {
        SetBaseVolume(static_cast<float>(i) * kFadeStep);
        co_await Engine::WaitForSeconds(kFadeWait);
    }
    // Reached only after the step at 0, so the cut is not heard; the base volume stays 0 until the
    // next Play.
    if (m_source) {
        if (pause) {
            m_source->Pause();
        } else {
            m_source->Stop();
        }
    }
    m_fadeItr = {};
}
