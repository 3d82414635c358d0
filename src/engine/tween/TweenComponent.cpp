#include "engine/tween/TweenComponent.h"

#include "engine/core/Debug.h"

namespace Engine {

namespace {
template <class E, std::size_t N>
E ReadName(const EnumName<E> (&table)[N], const char* aWhat, const char* what, const nlohmann::json& v,
           FieldReader& r) {
    if (!v.is_string()) r.Expected(std::string("the name of ") + aWhat, v);
    const auto& name = v.get_ref<const std::string&>();
    if (auto value = ValueOf(table, name); value && name != "Custom") return *value;
    std::string known;
    for (const auto& row : table) {
        if (std::string_view(row.name) == "Custom") continue;
        known += known.empty() ? "" : ", ";
        known += row.name;
    }
    r.Fail("unknown " + std::string(what) + " \"" + name + "\" (known: " + known + ")");
}
}  // namespace

Ease FieldCodec<Ease>::Read(const nlohmann::json& v, FieldReader& r) {
    return ReadName(kEaseNames, "an ease", "ease", v, r);
}

LoopType FieldCodec<LoopType>::Read(const nlohmann::json& v, FieldReader& r) {
    return ReadName(kLoopTypeNames, "a loop type", "loop type", v, r);
}

void TweenComponent::Play() {
    if (m_tween) m_tween->Kill();
    m_pausedByDisable = false;
    Tween* made = Build();
    if (!made) return;
    made->SetEase(m_ease)
        ->SetDelay(m_delay)
        ->SetLoops(m_loops, m_loopType)
        ->SetAutoKill(m_autoKill)
        ->SetUpdate(m_ignoreTimeScale)
        ->SetTarget(this);
    m_tween = made;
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
    if (m_tween && m_tween->IsPlaying()) {
        m_tween->Pause();
        m_pausedByDisable = true;
    }
}

void TweenComponent::OnDestroy() {
    Stop();
}

}  // namespace Engine
