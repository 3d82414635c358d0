/*
 * Drives one tween from a behaviour's settings: each play kills the previous tween and builds
 * another, and disabling holds it until the behaviour is enabled again.
 */
#include "engine/tween/TweenComponent.h"

#include "engine/core/Debug.h"

namespace Engine {

Ease FieldCodec<Ease>::Read(const nlohmann::json& v, FieldReader& r) {
    return r.EnumValue(kEaseNames, "an ease", "ease", v, "Custom");
}

LoopType FieldCodec<LoopType>::Read(const nlohmann::json& v, FieldReader& r) {
    return r.EnumValue(kLoopTypeNames, "a loop type", "loop type", v);
}

void TweenComponent::Play() {
    if (m_tween) m_tween->Kill();
    m_pausedByDisable = false;
    Tween* made = Build();
    if (!made) return;
    // Applied after Build, so these settings replace any that Build chose.
    made->SetEase(m_ease)
        ->SetDelay(m_delay)
        ->SetLoops(m_loops, m_loopType)
        ->SetAutoKill(m_autoKill)
        ->SetUpdate(m_ignoreTimeScale)
        ->SetTarget(this);
    m_tween = made;
    // Played while disabled, the tween waits with its delay not yet counting; OnEnable releases
    // it.
    if (!isActiveAndEnabled()) {
        made->Pause();
        m_pausedByDisable = true;
    }
}

void TweenComponent::Stop(bool complete) {
    if (m_tween) m_tween->Kill(complete);
    m_tween = nullptr;
}

void TweenComponent::Start() {
    // Played already by an earlier call (from Awake, say): one tween is enough.
    if (m_autoPlay && m_tween == nullptr) Play();
}

void TweenComponent::OnEnable() {
    if (m_pausedByDisable && m_tween) m_tween->Play();
    m_pausedByDisable = false;
}

void TweenComponent::OnDisable() {
    // A tween already paused or complete leaves the flag unset, so enabling does not resume one
    // the game paused itself.
    if (m_tween && m_tween->IsPlaying()) {
        m_tween->Pause();
        m_pausedByDisable = true;
    }
}

void TweenComponent::OnDestroy() {
    Stop();
}

}  // namespace Engine
