#include "runtime/WalkCoroutine.h"

#include "engine/core/GameObject.h"

void WalkCoroutine::DoWalk(float interval, int step, std::function<bool(int)> cb) {
    Engine::GameObject* go = Engine::GameObject::Create("WalkCoroutine");
    go->AddComponent<WalkCoroutine>()->Init(interval, step, std::move(cb));
}

void WalkCoroutine::Init(float interval, int step, std::function<bool(int)> cb) {
    StartCoroutine(Walk(interval, step, std::move(cb)));
}

Engine::Routine WalkCoroutine::Walk(float interval, int step, std::function<bool(int)> cb) {
    // A batch needs at least one call: with a step below one every call is a batch of its own.
    if (step < 1) step = 1;
    for (int index = 0;;) {
        bool more = cb(index);
        ++index;
        if (!more) break;
        if (interval != 0 && index % step == 0) co_await Engine::WaitForSeconds(interval);
    }
    Engine::Object::Destroy(gameObject());
}
