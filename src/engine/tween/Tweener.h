#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/tween/Tween.h"
#include "engine/tween/TweenPlugin.h"

namespace Engine {

// A tween of one value of type T, read and written through a getter and a setter, moved by its
// plug-in. Made by Tweens::To and Tweens::From.
template <class T>
class Tweener final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    // The setters of Tween, answering the tweener so that chains keep its own calls in reach.
    Tweener* SetEase(Ease ease, float overshoot = Easing::kDefaultOvershoot) {
        Tween::SetEase(ease, overshoot);
        return this;
    }
    Tweener* SetEase(EaseFunction ease) {
        Tween::SetEase(std::move(ease));
        return this;
    }
    Tweener* SetDelay(float seconds) {
        Tween::SetDelay(seconds);
        return this;
    }
    Tweener* SetLoops(int loops, LoopType type = LoopType::Restart) {
        Tween::SetLoops(loops, type);
        return this;
    }
    Tweener* SetUpdate(bool ignoreTimeScale) {
        Tween::SetUpdate(ignoreTimeScale);
        return this;
    }
    Tweener* SetAutoKill(bool autoKill) {
        Tween::SetAutoKill(autoKill);
        return this;
    }
    Tweener* SetTarget(Object* target) {
        Tween::SetTarget(target);
        return this;
    }
    Tweener* SetRelative(bool relative = true) {
        Tween::SetRelative(relative);
        return this;
    }
    Tweener* OnStart(TweenCallback call) {
        Tween::OnStart(std::move(call));
        return this;
    }
    Tweener* OnUpdate(TweenCallback call) {
        Tween::OnUpdate(std::move(call));
        return this;
    }
    // Called after OnUpdate with the value just written.
    Tweener* OnUpdate(TweenValueCallback<T> call) {
        m_onValue = std::move(call);
        return this;
    }
    Tweener* OnStepComplete(TweenCallback call) {
        Tween::OnStepComplete(std::move(call));
        return this;
    }
    Tweener* OnComplete(TweenCallback call) {
        Tween::OnComplete(std::move(call));
        return this;
    }
    Tweener* OnKill(TweenCallback call) {
        Tween::OnKill(std::move(call));
        return this;
    }

    // Turns it into a From tween before it starts: the value jumps to `from` now (or to the current
    // value plus `from` when relative) and travels back to the value it had.
    Tweener* From(T from, bool relative = false) {
        if (started()) return this;
        T current = m_get();
        m_end = current;
        m_start = relative ? m_plugin->Offset(current, from, 1.0f) : from;
        m_isFrom = true;
        Tween::SetRelative(false);
        Write(m_start);
        m_value = m_start;
        return this;
    }

    // The last value written, and the values of the current run (known once it started).
    const T& value() const { return m_value; }
    const T& startValue() const { return m_start; }
    const T& endValue() const { return m_end; }
    const TweenPlugin<T>& plugin() const { return *m_plugin; }

private:
    friend class Tweens;

    Tweener(Getter get, Setter set, T end, float duration, std::shared_ptr<const TweenPlugin<T>> plugin)
        : Tween(duration),
          m_get(std::move(get)),
          m_set(std::move(set)),
          m_plugin(std::move(plugin)),
          m_end(end),
          m_endGiven(end) {}

    void Startup() override {
        if (!m_isFrom) {
            m_start = m_get();
            m_end = isRelative() ? m_plugin->Offset(m_start, m_endGiven, 1.0f) : m_endGiven;
        }
        m_change = m_plugin->Change(m_start, m_end);
    }

    void ApplyLoop(int loop, double from, double to, bool callbacks) override {
        (void)from;
        (void)callbacks;
        double local = IsBackwards(loop) ? m_duration - to : to;
        float t = static_cast<float>(EasedFraction(local));
        T base = loopType() == LoopType::Incremental
                     ? m_plugin->Offset(m_start, m_change, static_cast<float>(loop))
                     : m_start;
        Write(m_plugin->Evaluate(base, m_change, t));
    }

    void Write(T value) {
        if (m_plugin->mergesWithCurrent()) value = m_plugin->Merge(m_get(), value);
        m_value = value;
        if (m_set) m_set(value);
    }

    void NotifyUpdate() override {
        Tween::NotifyUpdate();
        if (!m_onValue || !IsActive()) return;
        TweenValueCallback<T> running = m_onValue;
        Call([&] { running(m_value); });
    }

    Getter m_get;
    Setter m_set;
    std::shared_ptr<const TweenPlugin<T>> m_plugin;
    TweenValueCallback<T> m_onValue;
    T m_start{};
    T m_end;
    T m_endGiven;
    T m_change{};
    T m_value{};
    bool m_isFrom = false;
};

}  // namespace Engine
