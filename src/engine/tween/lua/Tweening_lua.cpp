/*
 * Binds the tween engine to Lua under DG.Tweening: the number tables for eases and loop types, the
 * tween classes, and the DOTween functions that make and kill tweens. Lua functions are wrapped in
 * C++ callables that keep a copy of the function, so the engine can call them in later frames.
 * Numbers and functions that do not fit are refused with an exception before the engine sees them.
 */
#include <stdexcept>
#include <string>

#include "engine/lua/LuaFunction.h"
#include "engine/tween/Easing.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweener.h"
#include "engine/tween/Tweens.h"
#include "engine/tween/lua/Register.h"

namespace {

using Engine::Lua::LuaFunction;

// A tween's callback needs a function; nil fits a function argument, so it is refused here.
std::function<void()> Action(const LuaFunction& fn, const char* where) {
    if (!fn.valid()) throw std::invalid_argument(std::string("invalid arguments to method: ") + where);
    // The check above held when the callback was set, but the tween may call much later, so it is
    // asked again and a function no longer valid is skipped.
    return [fn] {
        if (fn.valid()) fn.Invoke();
    };
}

// Accepts 0 up to, but not including, Custom: a number alone brings no ease function with it.
Engine::Ease EaseOf(int e) {
    if (e < 0 || e >= static_cast<int>(Engine::Ease::Custom))
        throw std::out_of_range("no ease " + std::to_string(e));
    return static_cast<Engine::Ease>(e);
}

}  // namespace

// The tween module: a tween is an engine object, so a handle to a killed tween reads as nil. Eases
// are the engine's ease numbers (DG.Tweening.Ease.Linear is 0); values tween through a getter and a
// setter written in Lua.
void Register_Tweening(Engine::Lua::Binder& b) {
    using Engine::Sequence;
    using Engine::Tween;
    using Engine::Tweens;
    using FloatTweener = Engine::Tweener<float>;
    auto ease = b.Library("DG.Tweening", "Ease");
    // Custom is left out of the table to agree with EaseOf, which refuses it.
    for (const auto& e : Engine::kEaseNames)
        if (e.value != Engine::Ease::Custom) ease.Constant(e.name, static_cast<int>(e.value));
    // These numbers are cast straight to Engine::LoopType in SetLoops, so they must stay in step
    // with that enum.
    b.Library("DG.Tweening", "LoopType")
        .Constant("Restart", 0)
        .Constant("Yoyo", 1)
        .Constant("Incremental", 2);
    // The setters answer the tween, so calls can be chained in Lua. SetEase, SetLoops and Kill go
    // through lambdas, which settle the overload or default argument to use; a member pointer
    // could not carry a default.
    b.Class<Tween>("DG.Tweening", "Tween")
        .Base<Engine::Object>()
        .Method("SetEase", [](Tween& t, int e) { return t.SetEase(EaseOf(e)); })
        .Method("SetDelay", &Tween::SetDelay)
        .Method(
            "SetLoops", [](Tween& t, int n) { return t.SetLoops(n); },
            [](Tween& t, int n, int type) {
                // Checked before the cast, so a 3 is refused here and does not travel on as a loop
                // type without a name.
                if (type < 0 || type > 2) throw std::out_of_range("no loop type " + std::to_string(type));
                return t.SetLoops(n, static_cast<Engine::LoopType>(type));
            })
        .Method("SetUpdate", &Tween::SetUpdate)
        .Method("SetAutoKill", &Tween::SetAutoKill)
        .Method("SetTarget", &Tween::SetTarget)
        .Method("OnStart",
                [](Tween& t, LuaFunction f) { return t.OnStart(Action(f, "DG.Tweening.Tween.OnStart")); })
        .Method(
            "OnComplete",
            [](Tween& t, LuaFunction f) { return t.OnComplete(Action(f, "DG.Tweening.Tween.OnComplete")); })
        .Method("OnKill",
                [](Tween& t, LuaFunction f) { return t.OnKill(Action(f, "DG.Tweening.Tween.OnKill")); })
        .Method("Play", &Tween::Play)
        .Method("Pause", &Tween::Pause)
        .Method("Restart", [](Tween& t) { t.Restart(); })
        .Method(
            "Kill", [](Tween& t) { t.Kill(); }, [](Tween& t, bool complete) { t.Kill(complete); })
        .Method("Complete", &Tween::Complete)
        .Method("IsActive", &Tween::IsActive)
        .Method("IsPlaying", &Tween::IsPlaying)
        .Method("IsComplete", &Tween::IsComplete)
        .Method("Duration", [](const Tween& t) { return t.Duration(); })
        .Method("Elapsed", [](const Tween& t) { return t.Elapsed(); });
    // Adds no methods of its own; registering the type lets To hand its result to Lua with all the
    // Tween methods.
    b.Class<FloatTweener>("DG.Tweening", "Tweener").Base<Tween>();
    b.Class<Sequence>("DG.Tweening", "Sequence")
        .Base<Tween>()
        .Method("Append", &Sequence::Append)
        .Method("Join", &Sequence::Join)
        .Method("Insert", &Sequence::Insert)
        .Method("AppendInterval", &Sequence::AppendInterval)
        .Method("PrependInterval", &Sequence::PrependInterval)
        .Method("AppendCallback", [](Sequence& s, LuaFunction f) {
            return s.AppendCallback(Action(f, "DG.Tweening.Sequence.AppendCallback"));
        });
    b.Library("DG.Tweening", "DOTween")
        .Static("To",
                [](LuaFunction get, LuaFunction set, float end, float duration) {
                    // Both functions are required at the call, so a mistake shows up where the
                    // script made it and not frames later.
                    if (!get.valid() || !set.valid())
                        throw std::invalid_argument("invalid arguments to method: DG.Tweening.DOTween.To");
                    // The getter runs when the tween starts, after its delay, and the setter at
                    // each step. Both outlive this call, hence the copies; a getter that is no
                    // longer valid by then counts as 0, and such a setter is skipped.
                    return Tweens::To([get] { return get.valid() ? get.Invoke<float>() : 0.0f; },
                                      [set](float v) {
                                          if (set.valid()) set.Invoke(v);
                                      },
                                      end, duration);
                })
        .Static("Sequence", [] { return Tweens::Sequence(); })
        .Static(
            "Kill", [](Engine::Object* target) { return target ? Tweens::Kill(target) : 0; },
            [](Engine::Object* target, bool complete) { return target ? Tweens::Kill(target, complete) : 0; })
        .Static("KillAll", [] { return Tweens::KillAll(); })
        .Static("PlayingCount", [] { return Tweens::PlayingCount(); });
}
