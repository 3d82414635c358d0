#pragma once

#include <functional>
#include <memory>

#include "engine/core/Math.h"
#include "engine/tween/ArithmeticPlugin.h"
#include "engine/tween/ColorPlugin.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweener.h"

namespace Engine {

class TweenDriver;

// The tween engine: makes tweens, finds them by target, and plays them every frame.
//
//     Tweens::To([&] { return alpha; }, [&](float a) { alpha = a; }, 1.0f, 0.5f)
//         ->SetEase(Ease::Linear)
//         ->OnComplete([] { Debug::Log("shown"); });
//
// The answers point at tweens the engine owns: use them while building, keep Ref<Tween> beyond that.
// The first tween made in a world puts a driver object ("Tweens") into the active scene, whose Update
// plays every tween with the frame's delta; without a running scene, tweens wait for one (or for
// calls of Update). When the world ends, its tweens are killed without calling back. All of this is
// for the main thread.
class Tweens {
public:
    // A tween from the value the getter gives when the tween starts (after its delay) to `end`.
    static Tweener<float>* To(Tweener<float>::Getter get, Tweener<float>::Setter set, float end,
                              float duration);
    static Tweener<Vector2>* To(Tweener<Vector2>::Getter get, Tweener<Vector2>::Setter set, Vector2 end,
                                float duration);
    static Tweener<Vector3>* To(Tweener<Vector3>::Getter get, Tweener<Vector3>::Setter set, Vector3 end,
                                float duration);
    static Tweener<Color>* To(Tweener<Color>::Getter get, Tweener<Color>::Setter set, Color end,
                              float duration);
    // With a plug-in of the caller's (any value type it knows how to move).
    template <class T>
    static Tweener<T>* To(typename Tweener<T>::Getter get, typename Tweener<T>::Setter set, T end,
                          float duration, std::shared_ptr<const TweenPlugin<T>> plugin) {
        auto* made = new Tweener<T>(std::move(get), std::move(set), end, duration, std::move(plugin));
        Adopt(std::unique_ptr<Tween>(made));
        made->SetEase(defaultEase());
        return made;
    }
    // A fade: moves the alpha of a colour alone.
    static Tweener<Color>* ToAlpha(Tweener<Color>::Getter get, Tweener<Color>::Setter set, float endAlpha,
                                   float duration);

    // A tween that sets `from` at once (an offset from the current value when relative) and travels
    // back to the value the getter gave. The getter is called here; what it throws goes to the caller.
    static Tweener<float>* From(Tweener<float>::Getter get, Tweener<float>::Setter set, float from,
                                float duration, bool relative = false);
    static Tweener<Vector2>* From(Tweener<Vector2>::Getter get, Tweener<Vector2>::Setter set, Vector2 from,
                                  float duration, bool relative = false);
    static Tweener<Vector3>* From(Tweener<Vector3>::Getter get, Tweener<Vector3>::Setter set, Vector3 from,
                                  float duration, bool relative = false);
    static Tweener<Color>* From(Tweener<Color>::Getter get, Tweener<Color>::Setter set, Color from,
                                float duration, bool relative = false);

    // A float of no one's: from `from` to `to` over `duration` seconds, handed to onValue each step.
    // The ease is linear.
    static Tweener<float>* Value(float from, float to, float duration, TweenValueCallback<float> onValue);

    // An empty sequence to fill before the next frame.
    static Engine::Sequence* Sequence();

    // Kill the tweens whose target is `target` (with complete: after jumping to their end); answer how many.
    static int Kill(const Object* target, bool complete = false);
    static int KillAll(bool complete = false);
    // Completes the tweens whose target is `target`; answers how many.
    static int Complete(const Object* target);
    // Tweens alive and not paused or complete (in their delay counts); tweens inside sequences are
    // counted as their sequence.
    static int PlayingCount();
    // Tweens alive, paused and complete ones included.
    static int ActiveCount();

    // Plays every tween by one frame: `deltaTime` for most, `unscaledDeltaTime` for those set to
    // ignore the time scale. The driver calls it; hosts without a scene may call it themselves.
    static void Update(float deltaTime, float unscaledDeltaTime);

    // The ease of new tweeners (OutQuad unless changed); sequences start linear.
    static Ease defaultEase();
    static void SetDefaultEase(Ease ease);

    // Makes the tween components known to templates: TweenPosition, TweenScale, TweenRotation.
    static void RegisterComponents();

    // Test-only: kills every tween without calling back and forgets the driver.
    static void ResetForTests();

private:
    friend class Tween;
    friend class Sequence;
    friend class TweenDriver;

    static Tween* Adopt(std::unique_ptr<Tween> tween);
    // Hands a tween over to a sequence; null when the engine does not hold it.
    static std::unique_ptr<Tween> Release(Tween* tween);
    static void Forget(Tween* tween);
    static bool IsDriver(const TweenDriver* driver);
    static void DriverGone(const TweenDriver* driver, bool worldEnding);
    static void EnsureDriver();
    static void Sweep();

    template <class T>
    static Tweener<T>* MakeFrom(typename Tweener<T>::Getter get, typename Tweener<T>::Setter set, T from,
                                float duration, bool relative, std::shared_ptr<const TweenPlugin<T>> plugin) {
        Tweener<T>* made = To<T>(std::move(get), std::move(set), from, duration, std::move(plugin));
        made->From(from, relative);
        return made;
    }
};

}  // namespace Engine
