#pragma once

#include "engine/core/GameObject.h"

// The T component of go, added when it has none.
template <class T>
T* GetOrAddComponent(Engine::GameObject* go) {
    if (!go) return nullptr;
    if (T* existing = go->GetComponent<T>()) return existing;
    return go->AddComponent<T>();
}
