/*
 * Owns the tweens that play on their own in a single shared list and moves them a frame at a time.
 * The To and From calls build a tweener and hand it to Adopt, which sees to a driver and appends
 * the tween; the driver then calls Update, and Sweep frees what has died. A killed or released
 * tween leaves its slot in the list until a sweep, so a pass can go by index while callbacks add
 * tweens. Sweeping waits until no Update is running.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/tween/TweenDriver.h"
#include "engine/tween/TweenPosition.h"
#include "engine/tween/TweenRotation.h"
#include "engine/tween/TweenScale.h"

namespace Engine {

namespace {

struct World {
    // Tweens playing on their own, in the order they were made. A slot is emptied when a sequence
    // takes its tween; empty and dead slots are swept out between passes.
    std::vector<std::unique_ptr<Tween>> roots;
    // Above zero, slots must not be erased: an outer Update still holds an index and a raw pointer
    // into roots.
    int passes = 0;  // Update calls running (a callback may call Update)
    // Set when a slot may be empty or dead; Sweep returns at once without it.
    bool dirty = false;
    Ref<TweenDriver> driver;
    Ease defaultEase = Ease::OutQuad;
};

// The world is built on first use, and the second static makes its registration with Services run
// just once.
World& TheWorld() {
    static World world;
    [[maybe_unused]] static const bool kept =
        Services::Keep(&world, "Engine::Tweens", &Tweens::ResetForTests);
    return world;
}

}  // namespace

Tweener<float>* Tweens::To(Tweener<float>::Getter get, Tweener<float>::Setter set, float end,
                           float duration) {
    return To<float>(std::move(get), std::move(set), end, duration, ArithmeticPlugin<float>::Shared());
}
Tweener<Vector2>* Tweens::To(Tweener<Vector2>::Getter get, Tweener<Vector2>::Setter set, Vector2 end,
                             float duration) {
    return To<Vector2>(std::move(get), std::move(set), end, duration, ArithmeticPlugin<Vector2>::Shared());
}
Tweener<Vector3>* Tweens::To(Tweener<Vector3>::Getter get, Tweener<Vector3>::Setter set, Vector3 end,
                             float duration) {
    return To<Vector3>(std::move(get), std::move(set), end, duration, ArithmeticPlugin<Vector3>::Shared());
}
Tweener<Color>* Tweens::To(Tweener<Color>::Getter get, Tweener<Color>::Setter set, Color end,
                           float duration) {
    return To<Color>(std::move(get), std::move(set), end, duration, ColorPlugin::Shared());
}

// Only endAlpha matters here: the three zero channels fill up the Color, and the plug-in asked for
// with true moves alpha alone.
Tweener<Color>* Tweens::ToAlpha(Tweener<Color>::Getter get, Tweener<Color>::Setter set, float endAlpha,
                                float duration) {
    return To<Color>(std::move(get), std::move(set), Color{0, 0, 0, endAlpha}, duration,
                     ColorPlugin::Shared(true));
}

// With a current value of 2 and `from` 5, the value jumps to 5 and travels back to 2. When
// relative it jumps to 2 + 5 = 7 and travels back by a change of -5.
Tweener<float>* Tweens::From(Tweener<float>::Getter get, Tweener<float>::Setter set, float from,
                             float duration, bool relative) {
    return MakeFrom<float>(std::move(get), std::move(set), from, duration, relative,
                           ArithmeticPlugin<float>::Shared());
}
Tweener<Vector2>* Tweens::From(Tweener<Vector2>::Getter get, Tweener<Vector2>::Setter set, Vector2 from,
                               float duration, bool relative) {
    return MakeFrom<Vector2>(std::move(get), std::move(set), from, duration, relative,
                             ArithmeticPlugin<Vector2>::Shared());
}
Tweener<Vector3>* Tweens::From(Tweener<Vector3>::Getter get, Tweener<Vector3>::Setter set, Vector3 from,
                               float duration, bool relative) {
    return MakeFrom<Vector3>(std::move(get), std::move(set), from, duration, relative,
                             ArithmeticPlugin<Vector3>::Shared());
}
Tweener<Color>* Tweens::From(Tweener<Color>::Getter get, Tweener<Color>::Setter set, Color from,
                             float duration, bool relative) {
    return MakeFrom<Color>(std::move(get), std::move(set), from, duration, relative, ColorPlugin::Shared());
}

// The null setter is allowed because Tweener::Write skips it; the value leaves through the value
// callback of OnUpdate instead. Setting the ease here replaces the default one that To has just
// applied.
Tweener<float>* Tweens::Value(float from, float to, float duration, TweenValueCallback<float> onValue) {
    Tweener<float>* made = To([from] { return from; }, nullptr, to, duration);
    made->SetEase(Ease::Linear)->OnUpdate(std::move(onValue));
    return made;
}

Engine::Sequence* Tweens::Sequence() {
    auto* made = new Engine::Sequence();
    Adopt(std::unique_ptr<Tween>(made));
    return made;
}

// Takes ownership and answers the raw pointer, read before the move empties `tween`. Each call
// asks for a driver again, so a tween made before there was a scene gets one as soon as a later
// tween is made with a scene active.
Tween* Tweens::Adopt(std::unique_ptr<Tween> tween) {
    EnsureDriver();
    Tween* raw = tween.get();
    TheWorld().roots.push_back(std::move(tween));
    return raw;
}

// Searches from the back, where the newest tweens are. The slot stays behind as null rather than
// being erased, since a running pass counts on the indices; loops over roots must therefore test
// for null.
std::unique_ptr<Tween> Tweens::Release(Tween* tween) {
    auto& roots = TheWorld().roots;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (it->get() == tween) {
            TheWorld().dirty = true;
            return std::move(*it);
        }
    }
    return nullptr;
}

// The tween need not be named: the sweep finds dead ones by IsActive.
void Tweens::Forget(Tween*) {
    TheWorld().dirty = true;
}

int Tweens::Kill(const Object* target, bool complete) {
    // Without this, a null target would match the tweens that have no target at all.
    if (!target) return 0;
    auto& roots = TheWorld().roots;
    int killed = 0;
    // By index: a kill's callbacks may make tweens.
    for (std::size_t i = 0, n = roots.size(); i < n; ++i) {
        Tween* t = roots[i].get();
        if (!t || !t->IsActive() || t->target() != target) continue;
        t->Kill(complete);
        ++killed;
    }
    return killed;
}

int Tweens::KillAll(bool complete) {
    auto& roots = TheWorld().roots;
    int killed = 0;
    for (std::size_t i = 0, n = roots.size(); i < n; ++i) {
        Tween* t = roots[i].get();
        if (!t || !t->IsActive()) continue;
        t->Kill(complete);
        ++killed;
    }
    return killed;
}

// Tweens already complete, or with a negative loop count, are passed over and not counted.
int Tweens::Complete(const Object* target) {
    if (!target) return 0;
    auto& roots = TheWorld().roots;
    int done = 0;
    for (std::size_t i = 0, n = roots.size(); i < n; ++i) {
        Tween* t = roots[i].get();
        if (!t || !t->IsActive() || t->IsComplete() || t->target() != target || t->loops() < 0) continue;
        t->Complete();
        ++done;
    }
    return done;
}

int Tweens::PlayingCount() {
    const auto& roots = TheWorld().roots;
    return static_cast<int>(
        std::count_if(roots.begin(), roots.end(), [](const auto& t) { return t && t->IsPlaying(); }));
}

int Tweens::ActiveCount() {
    const auto& roots = TheWorld().roots;
    return static_cast<int>(
        std::count_if(roots.begin(), roots.end(), [](const auto& t) { return t && t->IsActive(); }));
}

// A callback may call Update again; the inner call raises passes to 2 and so leaves the sweeping
// to the outermost one.
void Tweens::Update(float deltaTime, float unscaledDeltaTime) {
    World& w = TheWorld();
    if (w.passes == 0) Sweep();
    ++w.passes;
    // Tweens made during the pass wait for the next one.
    for (std::size_t i = 0, n = w.roots.size(); i < n; ++i) {
        Tween* t = w.roots[i].get();
        if (!t || !t->IsActive()) continue;
        // Tested before Advance, so that no setter runs on behalf of a target that is gone.
        if (t->TargetLost()) {
            t->Die(false);
            continue;
        }
        // A tween killed by its own callback keeps its slot until the sweep, so `t` is not freed
        // from the list during this call.
        t->Advance(t->ignoresTimeScale() ? unscaledDeltaTime : deltaTime);
    }
    --w.passes;
    if (w.passes == 0) Sweep();
}

void Tweens::Sweep() {
    World& w = TheWorld();
    if (!w.dirty) return;
    // Cleared before anything is freed, so a mark made while the dead are released survives for
    // the next sweep.
    w.dirty = false;
    std::vector<std::unique_ptr<Tween>> dead;
    std::erase_if(w.roots, [&](std::unique_ptr<Tween>& t) {
        if (t && t->IsActive()) return false;
        if (t) dead.push_back(std::move(t));
        return true;
    });
    // Released after the list is whole again: what their callbacks held may make tweens as it goes.
    dead.clear();
}

Ease Tweens::defaultEase() {
    return TheWorld().defaultEase;
}

void Tweens::SetDefaultEase(Ease ease) {
    // Only the enum value is kept, with no function to go with Custom, so Linear stands in for it.
    TheWorld().defaultEase = ease == Ease::Custom ? Ease::Linear : ease;
}

// Does nothing without an active scene; tweens then wait in the list until something calls Update.
void Tweens::EnsureDriver() {
    World& w = TheWorld();
    if (w.driver != nullptr || !Scene::active()) return;
    w.driver = GameObject::Create(TweenDriver::kObjectName)->AddComponent<TweenDriver>();
}

// TweenDriver::Update asks this first, so a second driver object cannot advance the tweens twice
// in a frame.
bool Tweens::IsDriver(const TweenDriver* driver) {
    return TheWorld().driver == driver;
}

// If the driver is destroyed while its scene is still active, the tweens live on and the next
// Adopt makes a new driver. If the world is ending, they die here. The loop iterates roots
// directly, so nothing run inside it may add a tween.
void Tweens::DriverGone(const TweenDriver* driver, bool worldEnding) {
    World& w = TheWorld();
    if (w.driver == driver) w.driver = nullptr;
    if (!worldEnding) return;
    for (auto& t : w.roots) {
        if (t && t->IsActive()) t->Die(false);
    }
    if (w.passes == 0) Sweep();
}

void Tweens::ResetForTests() {
    World& w = TheWorld();
    for (auto& t : w.roots) {
        if (t && t->IsActive()) t->Die(false);
    }
    // Forces the sweep, so that empty slots go too even if no tween was alive to be killed.
    w.dirty = true;
    if (w.passes == 0) Sweep();
    w.driver = nullptr;
    w.defaultEase = Ease::OutQuad;
}

void Tweens::RegisterComponents() {
    RegisterComponent<TweenPosition>("TweenPosition");
    RegisterComponent<TweenScale>("TweenScale");
    RegisterComponent<TweenRotation>("TweenRotation");
}

}  // namespace Engine
