#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/core/Debug.h"
#include "engine/tween/Tweens.h"

namespace Engine {

namespace {
// A frame that jumps over more loops than this plays only the last ones: a long stall of a fast loop
// costs a bounded amount, and OnStepComplete is called no more often than this per frame.
constexpr int kMaxLoopsPerStep = 64;
constexpr int kRebaseLoops = 1 << 20;
}  // namespace

Tween::Tween(float duration)
    : Object("Tween"),
      m_duration(std::isfinite(duration) ? std::max(0.0, static_cast<double>(duration)) : 0.0),
      m_ease(Ease::Linear) {}

Tween::~Tween() = default;

Tween* Tween::SetEase(Ease ease, float overshoot) {
    m_ease = ease == Ease::Custom && !m_customEase ? Ease::Linear : ease;
    m_overshoot = overshoot;
    return this;
}

Tween* Tween::SetEase(EaseFunction ease) {
    m_customEase = std::move(ease);
    m_ease = m_customEase ? Ease::Custom : Ease::Linear;
    return this;
}

Tween* Tween::SetDelay(float seconds) {
    if (m_parent) {
        Debug::LogWarning("Tween: the delay of a tween inside a sequence is its place on the timeline");
        return this;
    }
    m_delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    return this;
}

Tween* Tween::SetLoops(int loops, LoopType type) {
    if (loops == 0 || loops < -1) {
        Debug::LogError("Tween: " + std::to_string(loops) +
                        " loops: give a count of 1 or more, or -1 for ever");
        return this;
    }
    if (m_parent) {
        // The sequence placed what follows by the loops the tween had.
        Debug::LogError("Tween: set the loops of a tween before placing it in a sequence");
        return this;
    }
    m_loops = loops;
    m_loopType = type;
    return this;
}

Tween* Tween::SetUpdate(bool ignoreTimeScale) {
    m_ignoreTimeScale = ignoreTimeScale;
    return this;
}

Tween* Tween::SetAutoKill(bool autoKill) {
    m_autoKill = autoKill;
    return this;
}

Tween* Tween::SetTarget(Object* target) {
    m_target = Ref<Object>(target);
    m_hasTarget = target != nullptr;
    return this;
}

Tween* Tween::SetRelative(bool relative) {
    if (m_started) {
        Debug::LogWarning("Tween: SetRelative after the start has no effect");
        return this;
    }
    m_relative = relative;
    return this;
}

Tween* Tween::OnStart(TweenCallback call) {
    m_onStart = std::move(call);
    return this;
}
Tween* Tween::OnUpdate(TweenCallback call) {
    m_onUpdate = std::move(call);
    return this;
}
Tween* Tween::OnStepComplete(TweenCallback call) {
    m_onStepComplete = std::move(call);
    return this;
}
Tween* Tween::OnComplete(TweenCallback call) {
    m_onComplete = std::move(call);
    return this;
}
Tween* Tween::OnKill(TweenCallback call) {
    m_onKill = std::move(call);
    return this;
}

bool Tween::Controllable(const char* control) const {
    if (!m_active) return false;
    if (m_parent) {
        Debug::LogWarning(std::string("Tween: ") + control +
                          " on a tween inside a sequence does nothing: control the sequence");
        return false;
    }
    return true;
}

void Tween::Play() {
    if (!Controllable("Play")) return;
    m_playing = true;
    // The driver may be gone (its object destroyed by the game); a new one comes with the next play.
    Tweens::EnsureDriver();
}

void Tween::Pause() {
    if (Controllable("Pause")) m_playing = false;
}

void Tween::Restart(bool includeDelay) {
    if (!Controllable("Restart")) return;
    if (m_started) Guard([&] { MoveTo(0, false); });
    if (!m_active) return;
    m_delayElapsed = includeDelay ? 0 : m_delay;
    m_rebasedLoops = 0;
    m_complete = false;
    m_playing = true;
    Tweens::EnsureDriver();
}

void Tween::Kill(bool complete) {
    if (!Controllable("Kill")) return;
    if (complete && m_loops >= 0) {
        m_delayElapsed = m_delay;
        Guard([&] { MoveTo(FullDuration(), true); });
        if (!m_active) return;
    }
    Die(true);
}

void Tween::Complete() {
    if (!Controllable("Complete") || m_loops < 0 || m_complete) return;
    m_delayElapsed = m_delay;
    Guard([&] { MoveTo(FullDuration(), true); });
    FinishIfDone();
}

void Tween::Goto(float time, bool andPlay) {
    if (!Controllable("Goto")) return;
    m_delayElapsed = m_delay;
    double to = std::isfinite(time) ? std::max(0.0, static_cast<double>(time)) : 0.0;
    Guard([&] { MoveTo(to, false); });
    if (!m_active) return;
    m_playing = andPlay;
}

float Tween::Elapsed(bool includeLoops) const {
    if (includeLoops || m_duration <= 0) return static_cast<float>(m_position + m_rebasedLoops * m_duration);
    if (m_complete) return static_cast<float>(m_duration);
    return static_cast<float>(m_position - m_completedLoops * m_duration);
}

float Tween::Duration(bool includeLoops) const {
    return static_cast<float>(includeLoops ? FullDuration() : m_duration);
}

double Tween::FullDuration() const {
    if (m_loops < 0) return m_duration > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return m_duration * m_loops;
}

double Tween::EasedFraction(double seconds) const {
    double t = m_duration > 0 ? seconds / m_duration : 1.0;
    if (m_ease == Ease::Custom && m_customEase) {
        float x = static_cast<float>(std::clamp(t, 0.0, 1.0));
        float v = m_customEase(x);
        // A custom curve that yields garbage leaves the value where linear would.
        return std::isfinite(v) ? v : x;
    }
    return Easing::Evaluate(m_ease, static_cast<float>(t), m_overshoot);
}

int Tween::LoopAt(double position) const {
    if (m_duration <= 0) return std::max(0, m_loops - 1);
    double loop = std::floor(position / m_duration);
    if (m_loops >= 0) loop = std::min(loop, static_cast<double>(m_loops - 1));
    // Only an incremental tween that loops for ever gets this far (after years of small loops).
    loop = std::min(loop, 1e9);
    return static_cast<int>(std::max(0.0, loop));
}

void Tween::MoveTo(double to, bool callbacks) {
    if (!m_active) return;
    if (!m_started) {
        m_started = true;
        Startup();
        if (callbacks) Call(m_onStart);
        if (!m_active) return;
    }
    const double full = FullDuration();
    to = std::clamp(to, 0.0, full);
    const bool wasComplete = m_complete;
    const double prev = m_position;
    int stepsEnded = 0;

    if (m_duration <= 0) {
        // Nothing to play through: a zero-length tween is at its end as soon as it is reached.
        if (!wasComplete) {
            ApplyLoop(LoopAt(0), 0, 0, callbacks);
            if (!m_active) return;
            stepsEnded = std::max(1, m_loops);
        }
        to = 0;
    } else if (to >= prev) {
        int first = LoopAt(prev);
        const int last = LoopAt(to);
        double from = prev;
        if (last - first > kMaxLoopsPerStep) {
            first = last - kMaxLoopsPerStep;
            from = first * m_duration;
            BeginLoop(first);
        }
        for (int loop = first; loop <= last; ++loop) {
            const double base = loop * m_duration;
            const double a = loop == first ? from - base : 0;
            const double b = loop == last ? to - base : m_duration;
            if (loop != first) BeginLoop(loop);
            // Nothing left to play in a loop a previous move already finished.
            if (!(loop == first && wasComplete)) ApplyLoop(loop, a, b, callbacks);
            if (!m_active) return;
            if (loop != last) ++stepsEnded;
        }
        if (to >= full && !wasComplete) ++stepsEnded;
    } else {
        const int first = LoopAt(prev);
        const int last = LoopAt(to);
        // A long way back plays only the loop it ends in.
        const int begin = first - last > kMaxLoopsPerStep ? last : first;
        for (int loop = begin; loop >= last; --loop) {
            const double base = loop * m_duration;
            const double a = loop == first ? prev - base : m_duration;
            const double b = loop == last ? std::max(0.0, to - base) : 0;
            ApplyLoop(loop, a, b, callbacks);
            if (!m_active) return;
        }
    }

    m_position = to;
    m_complete = to >= full;
    if (m_duration > 0) {
        m_completedLoops =
            m_complete ? m_loops : static_cast<int>(std::min(std::floor(to / m_duration), 1e9));
    } else {
        m_completedLoops = m_complete ? std::max(1, m_loops) : 0;
    }
    // A tween that loops for ever is brought back by an even number of loops now and then, so that
    // its clock keeps its precision and its loop count fits; the values and directions are the same.
    if (m_loops < 0 && m_loopType != LoopType::Incremental && m_completedLoops >= kRebaseLoops) {
        const int shift = m_completedLoops & ~1;
        m_position -= shift * m_duration;
        m_completedLoops -= shift;
        m_rebasedLoops += shift;
    }
    if (!callbacks) return;

    NotifyUpdate();
    for (int i = 0; i < stepsEnded && m_active; ++i)
        Call(m_onStepComplete);
    if (!m_active) return;
    if (m_complete && !wasComplete) Call(m_onComplete);
}

void Tween::NotifyUpdate() {
    Call(m_onUpdate);
}

void Tween::Advance(double seconds) {
    if (!m_active || !m_playing || m_complete) return;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (m_delayElapsed < m_delay) {
        m_delayElapsed += seconds;
        if (m_delayElapsed < m_delay) return;
        seconds = m_delayElapsed - m_delay;
        m_delayElapsed = m_delay;
    }
    Guard([&] { MoveTo(m_position + seconds, true); });
    FinishIfDone();
}

void Tween::FinishIfDone() {
    if (m_active && m_complete && m_autoKill && !m_parent) Die(true);
}

template <class F>
void Tween::Guard(F&& step) {
    try {
        step();
    } catch (...) {
        Debug::LogException(std::current_exception());
        Debug::LogError("Tween: killed, its value could not be read or written");
        Tween* root = this;
        while (root->m_parent)
            root = root->m_parent;
        root->Die(false);
    }
}

bool Tween::TargetLost() const {
    return m_hasTarget && m_target == nullptr;
}

void Tween::Call(const TweenCallback& call) {
    if (!call) return;
    // A copy, so that the callback may replace itself (or kill its tween) while it runs.
    TweenCallback running = call;
    try {
        running();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

void Tween::Die(bool callOnKill) {
    if (!m_active) return;
    m_active = false;
    m_playing = false;
    // Kept until the call returns: the callback may be all that holds what it touches.
    TweenCallback onKill = callOnKill ? std::move(m_onKill) : TweenCallback{};
    MarkDead();
    if (onKill) Call(onKill);
}

void Tween::MarkDead() {
    m_active = false;
    MarkDestroyed();
    // The callbacks stay until the memory goes (after the frame's pass): one of them may be running.
    Tweens::Forget(this);
}

}  // namespace Engine
