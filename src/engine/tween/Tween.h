#pragma once

#include <functional>
#include <string>

#include "engine/core/EnumNames.h"
#include "engine/core/Object.h"
#include "engine/tween/Easing.h"

namespace Engine {

class Sequence;
class Tweens;

// What happens at the end of a loop: start over, play back the other way, or go on from where the
// loop ended (a tween of 0 to 1 plays 1 to 2 next).
enum class LoopType { Restart, Yoyo, Incremental };

inline constexpr EnumName<LoopType> kLoopTypeNames[] = {
    {LoopType::Restart, "Restart"},
    {LoopType::Yoyo, "Yoyo"},
    {LoopType::Incremental, "Incremental"},
};

// A call without arguments, and one that receives the tween's value.
using TweenCallback = std::function<void()>;
template <class T>
using TweenValueCallback = std::function<void(T)>;

// Something the tween engine plays over time: a tweener (one value) or a sequence (tweens and calls
// on a timeline). Tweens are owned by the engine: callers keep Ref<Tween> handles, which read as null
// once the tween is killed (by Kill, by completing with auto-kill on, or with its target).
//
// Settings are made before the tween starts, in the frame it was made; the tween starts at its first
// update after its delay. The calls are made in this order within one update: OnStart (once), the
// values, OnUpdate, OnStepComplete for each loop that ended, OnComplete, and OnKill when it is killed.
// A call that throws is logged and the tween goes on; a getter or setter that throws kills its tween
// (logged once). Any call may kill or make tweens, this one included.
//
// A tween placed in a sequence is played by it: its own controls do nothing (and warn) and its delay
// is added to its place on the timeline.
class Tween : public Object {
public:
    ~Tween() override;

    Tween* SetEase(Ease ease, float overshoot = Easing::kDefaultOvershoot);
    Tween* SetEase(EaseFunction ease);
    Tween* SetDelay(float seconds);
    // loops: how many times it plays, -1 for ever (not inside a sequence).
    Tween* SetLoops(int loops, LoopType type = LoopType::Restart);
    // true: plays on unscaled time, ignoring Time::timeScale.
    Tween* SetUpdate(bool ignoreTimeScale);
    // On by default: the tween is killed once it completes. Off: it stays, complete, for Restart or Goto.
    Tween* SetAutoKill(bool autoKill);
    // The tween dies with the object, without calling back (Tweens::Kill(target) finds it as well).
    Tween* SetTarget(Object* target);
    // For tweeners: the end value is an offset from the value at the start.
    Tween* SetRelative(bool relative = true);

    Tween* OnStart(TweenCallback call);
    Tween* OnUpdate(TweenCallback call);
    Tween* OnStepComplete(TweenCallback call);
    Tween* OnComplete(TweenCallback call);
    Tween* OnKill(TweenCallback call);

    void Play();
    void Pause();
    // From the start again (after the delay again when includeDelay), playing, without calling back
    // on the way back.
    void Restart(bool includeDelay = true);
    // With complete, the tween first jumps to its end with its calls (a tween that loops for ever has
    // no end: it is only killed).
    void Kill(bool complete = false);
    // Jumps to the end with the calls that are due; nothing for a tween that loops for ever.
    void Complete();
    // Moves to `time` seconds from the start (loops included, delay not) without calling back, then
    // plays or pauses.
    void Goto(float time, bool andPlay = false);

    bool IsActive() const { return m_active; }
    bool IsPlaying() const { return m_active && m_playing && !m_complete; }
    bool IsComplete() const { return m_complete; }
    bool isNested() const { return m_parent != nullptr; }
    // Seconds played since the start, delay excluded: of all loops, or of the current one.
    float Elapsed(bool includeLoops = true) const;
    // Of one loop, or of all of them (infinity for a tween that loops for ever); delay excluded.
    float Duration(bool includeLoops = true) const;
    long long CompletedLoops() const { return m_rebasedLoops + m_completedLoops; }

    float delay() const { return m_delay; }
    int loops() const { return m_loops; }
    LoopType loopType() const { return m_loopType; }
    Ease ease() const { return m_ease; }
    bool ignoresTimeScale() const { return m_ignoreTimeScale; }
    bool autoKill() const { return m_autoKill; }
    bool isRelative() const { return m_relative; }
    // The target, or null (none set, or it is gone).
    Object* target() const { return m_target.get(); }

protected:
    explicit Tween(float duration);

    // Tweens live outside scenes: Object::Destroy does nothing for them, DestroyImmediate kills.
    Scene* sceneOf() const override { return nullptr; }
    void DestroyNow() override { Kill(); }

    // Once, when the tween is first reached: tweeners read their start value here.
    virtual void Startup() {}
    // Entering loop `loop` going forwards (not the first).
    virtual void BeginLoop(int loop) { (void)loop; }
    // Plays loop `loop` from `from` to `to` seconds into it (either way round).
    virtual void ApplyLoop(int loop, double from, double to, bool callbacks) = 0;
    virtual void NotifyUpdate();
    // Whether a target this tween depends on is gone.
    virtual bool TargetLost() const;
    // Ends the life of the tween (and of what it holds) for every handle, without calling back.
    virtual void MarkDead();

    // The eased fraction of a loop at `seconds` into it.
    double EasedFraction(double seconds) const;
    bool IsBackwards(int loop) const { return m_loopType == LoopType::Yoyo && loop % 2 == 1; }
    double FullDuration() const;
    bool started() const { return m_started; }
    // Runs a caller's callback: an exception is logged and goes no further.
    void Call(const TweenCallback& call);
    // Whether a control may act on the tween; warns for tweens played by a sequence.
    bool Controllable(const char* control) const;

    double m_duration;
    bool m_active = true;

private:
    friend class Tweens;
    friend class Sequence;

    // Moves to `to` seconds from the start (all loops, delay excluded).
    void MoveTo(double to, bool callbacks);
    // One frame's worth of playing.
    void Advance(double seconds);
    int LoopAt(double position) const;
    // Runs a move or a jump; a getter or setter that throws kills the tween.
    template <class F>
    void Guard(F&& step);
    void FinishIfDone();
    void Die(bool callOnKill);

    float m_delay = 0;
    double m_delayElapsed = 0;
    int m_loops = 1;
    LoopType m_loopType = LoopType::Restart;
    Ease m_ease;
    float m_overshoot = Easing::kDefaultOvershoot;
    EaseFunction m_customEase;
    bool m_ignoreTimeScale = false;
    bool m_autoKill = true;
    bool m_relative = false;
    bool m_hasTarget = false;
    Ref<Object> m_target;

    TweenCallback m_onStart, m_onUpdate, m_onStepComplete, m_onComplete, m_onKill;

    bool m_playing = true;
    bool m_started = false;
    bool m_complete = false;
    double m_position = 0;
    int m_completedLoops = 0;
    long long m_rebasedLoops = 0;  // loops taken off the clock of a tween that loops for ever
    Sequence* m_parent = nullptr;
};

}  // namespace Engine
