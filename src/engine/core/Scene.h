#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace Engine {

class Behaviour;
class GameObject;
class Transform;

// The world of one player: it owns every game object, keeps the frame-call lists and the running
// routines, and carries out deferred destruction at the end of each frame.
class Scene {
public:
    explicit Scene(std::string name = "Main");
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene of the current player, or null when none runs.
    static Scene* active();
    // Made the active scene by the player that owns it.
    static void SetActiveScene(Scene* scene);

    const std::string& name() const { return m_name; }
    // The first object active in the hierarchy with this name (depth first over the roots in
    // order), or the object at a path "a/b/c" (a leading "/" anchors the first name at a root).
    GameObject* Find(std::string_view nameOrPath) const;
    const std::vector<Transform*>& roots() const { return m_roots; }
    std::vector<GameObject*> GetRootGameObjects() const;
    std::size_t objectCount() const { return m_objects.size(); }
    std::size_t routineCount() const;

    // The phases of one frame, in the order the player runs them.
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunRoutines();
    void RunLateUpdate();
    void EndOfFrame();

private:
    friend class Object;
    friend class GameObject;
    friend class Behaviour;
    friend class Transform;
    friend class Component;

    // Frame-call list: behaviours in the order they joined; removal leaves a hole filled later.
    struct CallList {
        struct Entry {
            Behaviour* b;
            void (*call)(Behaviour*);
        };
        std::vector<Entry> items;
        std::size_t holes = 0;
        void Add(Behaviour* b, int& slot, void (*call)(Behaviour*) = nullptr);
        void Remove(int& slot);
        void Compact(int Behaviour::*slot);
    };

    GameObject* NewGameObject(std::string name, bool rect);
    void QueueDestroy(Object* object, float delay);
    void Bury(std::unique_ptr<Object> object);
    void ForgetGameObject(GameObject* go);

    void Enable(Behaviour* b);
    void Disable(Behaviour* b);
    void JoinFrameLists(Behaviour* b);
    void LeaveFrameLists(Behaviour* b);
    void AddRoutine(std::shared_ptr<detail::RoutineState> state);
    void RunList(CallList& list, int Behaviour::*slot);

    std::string m_name;
    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<Transform*> m_roots;
    CallList m_starts, m_updates, m_lateUpdates, m_fixedUpdates;
    // The scene's routines in the order they started: their wakes side by side, which a frame walks,
    // and beside them the states they keep alive (a routine may drop its last other owner while it
    // runs). A routine started while the routines run joins after the pass, so the wakes stay in
    // place under the running one.
    struct RoutineList {
        std::vector<detail::RoutineWake> wakes;
        std::vector<std::shared_ptr<detail::RoutineState>> states;
        void Add(std::shared_ptr<detail::RoutineState> state);
        void Append(RoutineList& other);
        void DropEnded();
        void Clear();
        // Points the states of the wakes from `from` on at their wakes again, after they moved.
        void Repoint(std::size_t from);
    };
    RoutineList m_routines;
    RoutineList m_routinesStarted;
    bool m_runningRoutines = false;
    struct Pending {
        Ref<Object> object;
        double due;
    };
    std::vector<Pending> m_destroyQueue;
    std::vector<std::unique_ptr<Object>> m_graveyard;
    bool m_tearingDown = false;
};

}  // namespace Engine
