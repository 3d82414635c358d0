#pragma once

#include <memory>
#include <vector>

#include "engine/tween/Tween.h"

namespace Engine {

// Tweens and calls on one timeline, played as one tween. Built before it starts (in the frame it was
// made): a tween given to a sequence belongs to it from then on, its delay is added to its place.
// Tweens placed at the same moment play in the order they were added; a tween that animates what an
// earlier one animated reads its start value when the timeline reaches it.
//
// Loops restart the timeline (the tweens are put back to their start silently) or play it backwards
// (yoyo); incremental loops of a sequence restart. Calls on the timeline are made each time the
// timeline passes them, in either direction.
class Sequence final : public Tween {
public:
    // At the end of the timeline.
    Sequence* Append(Tween* tween);
    // At the start of the tween added last (the start of the timeline when none was).
    Sequence* Join(Tween* tween);
    Sequence* Insert(float at, Tween* tween);
    Sequence* AppendInterval(float seconds);
    // Moves everything already placed later by `seconds`.
    Sequence* PrependInterval(float seconds);
    Sequence* AppendCallback(TweenCallback call);
    Sequence* InsertCallback(float at, TweenCallback call);

    Sequence* SetEase(Ease ease, float overshoot = Easing::kDefaultOvershoot) {
        Tween::SetEase(ease, overshoot);
        return this;
    }
    Sequence* SetEase(EaseFunction ease) {
        Tween::SetEase(std::move(ease));
        return this;
    }
    Sequence* SetDelay(float seconds) {
        Tween::SetDelay(seconds);
        return this;
    }
    Sequence* SetLoops(int loops, LoopType type = LoopType::Restart) {
        Tween::SetLoops(loops, type);
        return this;
    }
    Sequence* SetUpdate(bool ignoreTimeScale) {
        Tween::SetUpdate(ignoreTimeScale);
        return this;
    }
    Sequence* SetAutoKill(bool autoKill) {
        Tween::SetAutoKill(autoKill);
        return this;
    }
    Sequence* SetTarget(Object* target) {
        Tween::SetTarget(target);
        return this;
    }
    Sequence* OnStart(TweenCallback call) {
        Tween::OnStart(std::move(call));
        return this;
    }
    Sequence* OnUpdate(TweenCallback call) {
        Tween::OnUpdate(std::move(call));
        return this;
    }
    Sequence* OnStepComplete(TweenCallback call) {
        Tween::OnStepComplete(std::move(call));
        return this;
    }
    Sequence* OnComplete(TweenCallback call) {
        Tween::OnComplete(std::move(call));
        return this;
    }
    Sequence* OnKill(TweenCallback call) {
        Tween::OnKill(std::move(call));
        return this;
    }

    std::size_t size() const { return m_items.size(); }

private:
    friend class Tweens;
    Sequence() : Tween(0) {}

    struct Item {
        double at;
        std::unique_ptr<Tween> tween;  // null for a call
        TweenCallback call;
    };

    bool Open(const char* what) const;
    void Place(double at, Tween* tween);
    void PlaceCall(double at, TweenCallback call);

    void BeginLoop(int loop) override;
    void ApplyLoop(int loop, double from, double to, bool callbacks) override;
    bool TargetLost() const override;
    void MarkDead() override;
    void Forwards(double a, double b, bool callbacks);
    void Backwards(double a, double b, bool callbacks);
    // Puts every tween back to its start without calling back.
    void Rewind();

    std::vector<Item> m_items;
    double m_lastStart = 0;
    // The timeline's start has not been passed in this loop yet (calls at 0 are due).
    bool m_fresh = true;
};

}  // namespace Engine
