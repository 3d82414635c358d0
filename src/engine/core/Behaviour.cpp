/*
 * Carries out a behaviour's enabled switch, its routines and its teardown. The scene does the
 * enabling, disabling and later resuming, while the behaviour keeps a shared list of its routines
 * so it can stop them itself. Teardown goes through that same list.
 */
#include "engine/core/Behaviour.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Guarded.h"
#include "engine/core/Scene.h"

namespace Engine {

void Behaviour::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    GameObject* go = gameObject();
    // The flag is already stored, so a change made while inactive or before Awake is remembered
    // without a call to the scene.
    if (destroyed() || !go->activeInHierarchy() || !m_awoken || go->m_dying) return;
    if (enabled) {
        go->scene()->Enable(this);
    } else {
        go->scene()->Disable(this);
    }
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
    detail::RoutineHandle handle = routine.release();
    if (!handle) return {};
    if (destroyed() || !gameObject()->activeInHierarchy()) {
        // The handle was released from its Routine, so the unstarted coroutine must be destroyed
        // here.
        handle.destroy();
        Debug::LogError("Coroutine couldn't be started because the game object '" + name() +
                        "' is inactive!");
        return {};
    }
    // Finished routines are dropped in batches, so starting many stays linear.
    if (m_routines.size() >= m_routinePruneAt) {
        std::erase_if(m_routines, [](const auto& s) { return s->done; });
        // With 10 routines left the next sweep waits for 20; with 3 left, for 16.
        m_routinePruneAt = std::max<std::size_t>(16, 2 * m_routines.size());
    }
    auto state = std::allocate_shared<detail::RoutineState>(detail::RoutineAllocator<detail::RoutineState>{});
    state->root = handle;
    state->owner = this;
    handle.promise().state = state.get();
    // Listed before the first resume, so StopAllCoroutines called from the routine's own body
    // finds it.
    m_routines.push_back(state);
    detail::Resume(*state);
    // A routine that finished without waiting never reaches the scene.
    if (!state->done) gameObject()->scene()->AddRoutine(state);
    return Coroutine(state);
}

void Behaviour::StopCoroutine(const Coroutine& routine) {
    if (routine.m_state && routine.m_state->owner == this) detail::Stop(*routine.m_state);
}

void Behaviour::StopAllCoroutines() {
    // Stopping may run destructors of routine locals that start or stop other routines.
    auto routines = std::move(m_routines);
    m_routines.clear();
    for (auto& s : routines)
        detail::Stop(*s);
}

void Behaviour::DestroyNow() {
    if (m_destroying) return;
    // Set before any callback, so a nested call returns at once.
    m_destroying = true;
    GameObject* go = gameObject();
    Scene* scene = go->scene();
    if (m_live) scene->Disable(this);
    StopAllCoroutines();
    if (m_awoken) {
        detail::Guarded(this, [this] { OnDestroy(); });
    }
    scene->LeaveFrameLists(this);
    Component::DestroyNow();
}

}  // namespace Engine
