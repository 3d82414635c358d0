#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace Engine {

class Behaviour;

namespace detail {
// The frame calls of one behaviour class: which it overrides and how to make them. The calls name
// the class's own member, so making them needs no look into the object's virtual table.
struct FrameCalls {
    using Call = void (*)(Behaviour*);
    std::uint8_t hooks = 0;
    Call update = nullptr;
    Call lateUpdate = nullptr;
    Call fixedUpdate = nullptr;
};
inline constexpr FrameCalls kNoFrameCalls{};
}  // namespace detail

// A component with an enabled switch, the per-frame calls and routines.
//
// The engine calls, in this order: Awake once (at AddComponent when the object is active in the
// hierarchy, otherwise when it first becomes so), OnEnable each time the behaviour becomes enabled
// and active, Start once before its first frame call, then every frame FixedUpdate (per fixed step),
// Update and LateUpdate, OnDisable when it stops being enabled and active, and OnDestroy once at the
// end. Only the frame calls a class overrides are made at all, so an idle behaviour costs nothing.
// An exception escaping any of these calls is logged and the frame goes on.
class Behaviour : public Component {
public:
    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return m_live; }

    // Runs the routine at once up to its first wait; later it is resumed after Update and before
    // LateUpdate. It ends with the behaviour (destroyed, or its object deactivated). Starting a
    // routine on an inactive object logs an error and gives an empty handle.
    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    enum Hook : std::uint8_t { kStart = 1, kUpdate = 2, kLateUpdate = 4, kFixedUpdate = 8 };

    // Which frame calls T overrides. A hook that is not accessible from here counts as overridden.
    template <class T>
    static constexpr std::uint8_t HooksOf() {
        std::uint8_t hooks = 0;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Start), void (Behaviour::*)()>; })
            hooks |= kStart;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>; })
            hooks |= kUpdate;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>; })
            hooks |= kLateUpdate;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>;
                      })
            hooks |= kFixedUpdate;
        return hooks;
    }

    // A plain behaviour is a useful host for routines of its own.
    Behaviour() = default;

    using FrameCalls = detail::FrameCalls;
    template <class T>
    static const FrameCalls* FrameCallsOf() {
        static constexpr FrameCalls calls{HooksOf<T>(), &CallUpdate<T>, &CallLateUpdate<T>,
                                          &CallFixedUpdate<T>};
        return &calls;
    }

protected:
    void DestroyNow() override;

private:
    friend class GameObject;
    friend class Scene;

    template <class T>
    static void CallUpdate(Behaviour* b) {
        if constexpr (requires(T & t) { t.T::Update(); }) {
            static_cast<T*>(b)->T::Update();
        } else {
            b->Update();
        }
    }
    template <class T>
    static void CallLateUpdate(Behaviour* b) {
        if constexpr (requires(T & t) { t.T::LateUpdate(); }) {
            static_cast<T*>(b)->T::LateUpdate();
        } else {
            b->LateUpdate();
        }
    }
    template <class T>
    static void CallFixedUpdate(Behaviour* b) {
        if constexpr (requires(T & t) { t.T::FixedUpdate(); }) {
            static_cast<T*>(b)->T::FixedUpdate();
        } else {
            b->FixedUpdate();
        }
    }

    const FrameCalls* m_calls = &detail::kNoFrameCalls;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_live = false;  // enabled and active in the hierarchy, OnEnable done
    bool m_destroying = false;
    int m_startSlot = -1;
    int m_updateSlot = -1;
    int m_lateSlot = -1;
    int m_fixedSlot = -1;
    std::vector<std::shared_ptr<detail::RoutineState>> m_routines;
    std::size_t m_routinePruneAt = 16;
};

}  // namespace Engine
