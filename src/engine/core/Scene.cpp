/*
 * Holds the objects of one world and drives their per-frame calls. An enabled behaviour waits in
 * the start list, then joins the update lists for the hooks it has; routines are walked by their
 * wakes. Leaving a call list during a walk only empties the entry, and lists are tightened between
 * walks, so the indices kept in behaviours and the wake addresses kept in routine states stay
 * right. Forgotten objects move to a graveyard that outlives the frame's calls and is emptied by
 * EndOfFrame.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Guarded.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Engine {

namespace {
Scene*& ActiveSlot() {
    static Scene* active = nullptr;
    return active;
}

const GameObject* FindIn(const Transform* t, std::string_view name) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return nullptr;
    if (go->name() == name) return go;
    for (const Transform* child : t->children()) {
        if (const GameObject* found = FindIn(child, name)) return found;
    }
    return nullptr;
}

// Objects named `first` (in depth-first order) whose descendants match `rest`.
const GameObject* FindPathIn(const Transform* t, std::string_view first, std::string_view rest,
                             bool anchored) {
    const GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return nullptr;
    if (go->name() == first) {
        // A miss here does not end an unanchored search: for "a/b", an object a without b is
        // passed over and its descendants are tried for another a.
        const Transform* at = rest.empty() ? t : t->Find(rest);
        if (at && at->gameObject()->activeInHierarchy()) return at->gameObject();
    }
    if (anchored) return nullptr;
    for (const Transform* child : t->children()) {
        if (const GameObject* found = FindPathIn(child, first, rest, false)) return found;
    }
    return nullptr;
}
}  // namespace

Scene::Scene(std::string name) : m_name(std::move(name)) {}

Scene::~Scene() {
    m_tearingDown = true;
    if (ActiveSlot() == this) ActiveSlot() = nullptr;
    while (!m_roots.empty()) {
        Transform* last = m_roots.back();
        Object::DestroyImmediate(last->gameObject());
        // Pops the root only if destroying it left it in the list, so the same root is not
        // destroyed twice.
        if (!m_roots.empty() && m_roots.back() == last) m_roots.pop_back();
    }
    m_destroyQueue.clear();
    m_routines.Clear();
    m_routinesStarted.Clear();
    m_graveyard.clear();
}

Scene* Scene::active() {
    return ActiveSlot();
}
void Scene::SetActiveScene(Scene* scene) {
    ActiveSlot() = scene;
}

GameObject* Scene::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') == std::string_view::npos) {
        for (const Transform* root : m_roots) {
            if (const GameObject* go = FindIn(root, nameOrPath)) return const_cast<GameObject*>(go);
        }
        return nullptr;
    }
    // The name holds a slash, so front() is valid. "/a/b/c" gives anchored, first "a" and rest
    // "b/c"; "a/" gives an empty rest, which matches a itself.
    bool anchored = nameOrPath.front() == '/';
    if (anchored) nameOrPath.remove_prefix(1);
    std::size_t slash = nameOrPath.find('/');
    std::string_view first = nameOrPath.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : nameOrPath.substr(slash + 1);
    for (const Transform* root : m_roots) {
        if (const GameObject* go = FindPathIn(root, first, rest, anchored))
            return const_cast<GameObject*>(go);
    }
    return nullptr;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(m_roots.size());
    for (Transform* t : m_roots)
        out.push_back(t->gameObject());
    return out;
}

std::size_t Scene::routineCount() const {
    auto running = [](const detail::RoutineWake& w) { return w.state != nullptr; };
    return static_cast<std::size_t>(
        std::count_if(m_routines.wakes.begin(), m_routines.wakes.end(), running) +
        std::count_if(m_routinesStarted.wakes.begin(), m_routinesStarted.wakes.end(), running));
}

GameObject* Scene::NewGameObject(std::string name, bool rect) {
    std::unique_ptr<GameObject> made(new GameObject(this, std::move(name)));
    GameObject* go = made.get();
    go->m_sceneIndex = static_cast<int>(m_objects.size());
    m_objects.push_back(std::move(made));
    if (rect) {
        go->AddComponent<RectTransform>();
    } else {
        go->AddComponent<Transform>();
    }
    // Every new object starts as a root; its transform has to be added first, since the list holds
    // transforms.
    m_roots.push_back(go->m_transform);
    return go;
}

// A negative delay counts as zero: at time 10, a delay of 2.5 is due at 12.5 and a delay of -1 at
// 10, which the next EndOfFrame takes.
void Scene::QueueDestroy(Object* object, float delay) {
    m_destroyQueue.push_back({Ref<Object>(object), detail::g_clock.time + std::max(delay, 0.0f)});
}

void Scene::Bury(std::unique_ptr<Object> object) {
    m_graveyard.push_back(std::move(object));
}

// Removes in constant time by moving the last object into the gap: forgetting index 1 of 4 puts
// object 3 at 1 and rewrites its m_sceneIndex. The table therefore does not keep creation order.
// The object must still be in the table, as its index is used unchecked.
void Scene::ForgetGameObject(GameObject* go) {
    auto index = static_cast<std::size_t>(go->m_sceneIndex);
    std::unique_ptr<GameObject> owned = std::move(m_objects[index]);
    if (index + 1 != m_objects.size()) {
        m_objects[index] = std::move(m_objects.back());
        m_objects[index]->m_sceneIndex = static_cast<int>(index);
    }
    m_objects.pop_back();
    go->m_sceneIndex = -1;
    Bury(std::move(owned));
}

void Scene::CallList::Add(Behaviour* b, int& slot, void (*call)(Behaviour*)) {
    slot = static_cast<int>(items.size());
    items.push_back({b, call});
}

// Keeps the size of the list, so a pass under way can go on by index. The slot must not be
// negative.
void Scene::CallList::Remove(int& slot) {
    items[static_cast<std::size_t>(slot)].b = nullptr;
    slot = -1;
    ++holes;
}

// Closes the holes in place, keeping the order: A, hole, C becomes A, C, and C's slot goes from 2
// to 1. `slot` must be the member that belongs to this list, and no walk of the list may be under
// way.
void Scene::CallList::Compact(int Behaviour::*slot) {
    std::size_t j = 0;
    for (const Entry& e : items) {
        if (!e.b) continue;
        e.b->*slot = static_cast<int>(j);
        items[j++] = e;
    }
    items.resize(j);
    holes = 0;
}

// m_live is set before OnEnable so that a Disable from inside it shows afterwards and stops the
// joining. A behaviour not yet started goes to the start list, others straight to the frame lists.
void Scene::Enable(Behaviour* b) {
    b->m_live = true;
    detail::Guarded(b, [&] { b->OnEnable(); });
    if (!b->m_live || b->destroyed()) return;
    if (!b->m_started) {
        // OnEnable may have disabled and enabled the behaviour again, in which case it is already
        // queued.
        if (b->m_startSlot < 0) m_starts.Add(b, b->m_startSlot);
    } else {
        JoinFrameLists(b);
    }
}

// Leaves the lists before OnDisable runs, so a pass under way no longer reaches this behaviour.
void Scene::Disable(Behaviour* b) {
    b->m_live = false;
    LeaveFrameLists(b);
    detail::Guarded(b, [&] { b->OnDisable(); });
}

void Scene::JoinFrameLists(Behaviour* b) {
    const Behaviour::FrameCalls& calls = *b->m_calls;
    if ((calls.hooks & Behaviour::kUpdate) && b->m_updateSlot < 0) {
        m_updates.Add(b, b->m_updateSlot, calls.update);
    }
    if ((calls.hooks & Behaviour::kLateUpdate) && b->m_lateSlot < 0) {
        m_lateUpdates.Add(b, b->m_lateSlot, calls.lateUpdate);
    }
    if ((calls.hooks & Behaviour::kFixedUpdate) && b->m_fixedSlot < 0) {
        m_fixedUpdates.Add(b, b->m_fixedSlot, calls.fixedUpdate);
    }
}

void Scene::LeaveFrameLists(Behaviour* b) {
    if (b->m_startSlot >= 0) m_starts.Remove(b->m_startSlot);
    if (b->m_updateSlot >= 0) m_updates.Remove(b->m_updateSlot);
    if (b->m_lateSlot >= 0) m_lateUpdates.Remove(b->m_lateSlot);
    if (b->m_fixedSlot >= 0) m_fixedUpdates.Remove(b->m_fixedSlot);
}

void Scene::AddRoutine(std::shared_ptr<detail::RoutineState> state) {
    (m_runningRoutines ? m_routinesStarted : m_routines).Add(std::move(state));
}

// A changed data() means the vector moved, so every state needs its wake address again. With five
// wakes and room for more, only index 5 is repointed; without room, all six are.
void Scene::RoutineList::Add(std::shared_ptr<detail::RoutineState> state) {
    const detail::RoutineWake* before = wakes.data();
    wakes.push_back(state->firstWake);
    states.push_back(std::move(state));
    Repoint(wakes.data() == before ? wakes.size() - 1 : 0);
}

void Scene::RoutineList::Append(RoutineList& other) {
    if (other.wakes.empty()) return;
    const detail::RoutineWake* before = wakes.data();
    const std::size_t count = wakes.size();
    wakes.insert(wakes.end(), other.wakes.begin(), other.wakes.end());
    states.insert(states.end(), std::make_move_iterator(other.states.begin()),
                  std::make_move_iterator(other.states.end()));
    other.wakes.clear();
    other.states.clear();
    Repoint(wakes.data() == before ? count : 0);
}

// Moves the kept entries of both vectors down together, so that index i names the same routine in
// each, and updates the address held by each state that moved.
void Scene::RoutineList::DropEnded() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < wakes.size(); ++i) {
        if (!wakes[i].state) continue;
        if (kept != i) {
            wakes[kept] = wakes[i];
            states[kept] = std::move(states[i]);
            wakes[kept].state->wake = &wakes[kept];
        }
        ++kept;
    }
    wakes.resize(kept);
    // Dropping the last owner of an ended routine runs no code of the game: its frames are gone.
    states.resize(kept);
}

// States may have other owners and outlive the list, so their pointers into it are cleared first.
void Scene::RoutineList::Clear() {
    for (detail::RoutineWake& w : wakes) {
        if (w.state) w.state->wake = nullptr;
    }
    wakes.clear();
    states.clear();
}

void Scene::RoutineList::Repoint(std::size_t from) {
    for (std::size_t i = from; i < wakes.size(); ++i) {
        if (wakes[i].state) wakes[i].state->wake = &wakes[i];
    }
}

void Scene::RunStarts() {
    // Behaviours enabled by a Start join this same pass.
    for (std::size_t i = 0; i < m_starts.items.size(); ++i) {
        Behaviour* b = m_starts.items[i].b;
        if (!b) continue;
        // The slot is freed and m_started set before Start runs. A Start that disables and enables
        // its own behaviour then reaches the frame lists instead of queueing a second Start.
        m_starts.Remove(b->m_startSlot);
        b->m_started = true;
        if (b->m_calls->hooks & Behaviour::kStart) detail::Guarded(b, [&] { b->Start(); });
        if (b->m_live && !b->destroyed()) JoinFrameLists(b);
    }
    // Each entry has been visited and is a hole by now, so no slot refers to the list.
    m_starts.items.clear();
    m_starts.holes = 0;
}

void Scene::RunList(CallList& list, int Behaviour::*slot) {
    // Behaviours that join during the pass are called from the next frame on.
    const std::size_t count = list.items.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A copy, because the call may add a behaviour and move the entries.
        const CallList::Entry e = list.items[i];
        if (!e.b) continue;
        try {
            e.call(e.b);
        } catch (...) {
            Debug::LogException(std::current_exception(), e.b);
        }
    }
    if (list.holes) list.Compact(slot);
}

// Runs as many steps as the clock grants, possibly none. The list length is read for each step, so
// a behaviour that joins in one step is already called in the next, even within the same frame.
void Scene::RunFixedUpdate() {
    while (Time::NextFixedStep()) {
        RunList(m_fixedUpdates, &Behaviour::m_fixedSlot);
    }
}

void Scene::RunUpdate() {
    RunList(m_updates, &Behaviour::m_updateSlot);
}

void Scene::RunLateUpdate() {
    RunList(m_lateUpdates, &Behaviour::m_lateSlot);
}

void Scene::RunRoutines() {
    // Whatever ran before the pass (nothing, from the frame driver) is linked as interrupted and goes
    // on after it; in between, each routine resumed is recorded with a plain store.
    detail::Running& running = detail::g_running;
    const detail::RunningLink before{running.wake, running.outer};
    // Restores the record of the running routine and the flag on every way out, exceptions
    // included. Its scope closes before the list is changed below.
    struct PassGuard {
        Scene& scene;
        const detail::RunningLink& before;
        ~PassGuard() {
            detail::g_running = {before.wake, before.outer};
            scene.m_runningRoutines = false;
        }
    };
    bool ended = false;
    {
        PassGuard guard{*this, before};
        m_runningRoutines = true;
        // An interrupted routine is linked through `before`, which lives on this stack frame for
        // the whole pass; with none, the existing outer link is passed on.
        const detail::RunningLink* outer = before.wake ? &before : before.outer;
        running.outer = outer;
        for (detail::RoutineWake& w : m_routines.wakes) {
            if (!w.state) {
                ended = true;
                continue;
            }
            if (!detail::IsDue(w)) continue;
            if (!w.clock) [[unlikely]]
                w.state->awaited.reset();
            running.wake = &w;
            w.leaf.resume();  // never throws: the frames keep their exceptions
            if (w.finish) [[unlikely]] {
                // Finish runs under the record from before the pass, not under the routine that
                // just ended. Only outer is put back afterwards, since the next resume stores its
                // own wake.
                running = {before.wake, before.outer};
                detail::Finish(*w.state);
                running.outer = outer;
                ended = true;
            }
        }
    }
    if (ended) m_routines.DropEnded();
    // Until here new routines waited in the second list, as growing the first could move the wakes
    // under the loop.
    m_routines.Append(m_routinesStarted);
}

void Scene::EndOfFrame() {
    // Repeats until nothing is due, because destroying one object may queue others with no delay.
    for (;;) {
        std::vector<Pending> due;
        double now = detail::g_clock.time + detail::kClockTolerance;
        // Keeps entries that are not yet due and still have their object; the rest, including
        // those whose object is gone, move out in the order they were queued. They leave the queue
        // before any destruction, which may add to it.
        auto split = std::stable_partition(m_destroyQueue.begin(), m_destroyQueue.end(),
                                           [&](const Pending& p) { return p.due > now && p.object; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(m_destroyQueue.end()));
        m_destroyQueue.erase(split, m_destroyQueue.end());
        if (due.empty()) break;
        for (auto& p : due) {
            // An earlier destruction in this batch may have taken this object too.
            if (p.object) Object::DestroyImmediate(p.object.get());
        }
    }
    // RunStarts empties its whole list, so these holes come from behaviours that left while
    // waiting for Start. The other lists are compacted by RunList.
    if (m_starts.holes) m_starts.Compact(&Behaviour::m_startSlot);
    m_graveyard.clear();
}

}  // namespace Engine
