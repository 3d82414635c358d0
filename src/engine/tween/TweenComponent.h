#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/tween/Tween.h"

namespace Engine {

// Eases and loop types are written by name in templates: "ease": "OutBack", "loopType": "Yoyo".
template <>
struct FieldCodec<Ease> {
    using Stored = Ease;
    static std::string TypeName() { return "ease name"; }
    static Ease Read(const nlohmann::json& v, FieldReader& r);
    static Ease Make(Ease v, const FieldLinks&) { return v; }
};
template <>
struct FieldCodec<LoopType> {
    using Stored = LoopType;
    static std::string TypeName() { return "loop type name"; }
    static LoopType Read(const nlohmann::json& v, FieldReader& r);
    static LoopType Make(LoopType v, const FieldLinks&) { return v; }
};

// A behaviour that plays one tween on its own object, authored by its fields: how long, after what
// delay, with which ease and loops, whether it starts by itself. The tween is built when it plays
// (at Start with autoPlay), follows the behaviour (paused while it is disabled, killed with it) and
// is built afresh by each Play.
//
// Fields of every tween component: duration (seconds, default 1), delay (0), ease (a name, default
// "OutQuad"), loops (1; -1 for ever), loopType ("Restart", "Yoyo", "Incremental"), autoPlay (true),
// autoKill (true), ignoreTimeScale (false), relative (false: `to` is an offset from the start value).
class TweenComponent : public Behaviour {
public:
    // Builds the tween afresh (killing the one before) and plays it.
    void Play();
    // Kills the tween; with complete it first jumps to its end.
    void Stop(bool complete = false);
    // The tween being played, or null.
    Ref<Tween> tween() const { return m_tween; }

    void SetDuration(float seconds) { m_duration = seconds; }
    void SetDelay(float seconds) { m_delay = seconds; }
    void SetEase(Ease ease) { m_ease = ease; }
    void SetLoops(int loops) { m_loops = loops; }
    void SetLoopType(LoopType type) { m_loopType = type; }
    void SetAutoPlay(bool autoPlay) { m_autoPlay = autoPlay; }
    void SetAutoKill(bool autoKill) { m_autoKill = autoKill; }
    void SetIgnoreTimeScale(bool ignore) { m_ignoreTimeScale = ignore; }
    void SetRelative(bool relative) { m_relative = relative; }

    float duration() const { return m_duration; }
    float delay() const { return m_delay; }
    Ease ease() const { return m_ease; }
    int loops() const { return m_loops; }
    LoopType loopType() const { return m_loopType; }
    bool autoPlay() const { return m_autoPlay; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // The tween of the concrete component, before the common settings are applied.
    virtual Tween* Build() = 0;
    bool relative() const { return m_relative; }

    // The common fields, for the tables of the concrete components.
    template <class C>
    static void AddCommonFields(FieldTable<C>& f) {
        f.Add("duration", &TweenComponent::SetDuration)
            .Add("delay", &TweenComponent::SetDelay)
            .Add("ease", &TweenComponent::SetEase)
            .Add("loops", &TweenComponent::SetLoops)
            .Add("loopType", &TweenComponent::SetLoopType)
            .Add("autoPlay", &TweenComponent::SetAutoPlay)
            .Add("autoKill", &TweenComponent::SetAutoKill)
            .Add("ignoreTimeScale", &TweenComponent::SetIgnoreTimeScale)
            .Add("relative", &TweenComponent::SetRelative);
    }

private:
    float m_duration = 1;
    float m_delay = 0;
    Ease m_ease = Ease::OutQuad;
    int m_loops = 1;
    LoopType m_loopType = LoopType::Restart;
    bool m_autoPlay = true;
    bool m_autoKill = true;
    bool m_ignoreTimeScale = false;
    bool m_relative = false;
    bool m_pausedByDisable = false;
    Ref<Tween> m_tween;
};

}  // namespace Engine
