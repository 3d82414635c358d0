#pragma once

#include <string>

#include "engine/core/Object.h"

namespace Engine {

class GameObject;
class Transform;

// Something attached to a game object. Made only through GameObject::AddComponent; its
// gameObject() is already set while its constructor runs.
class Component : public Object {
public:
    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;

    // A component is named after its game object.
    const std::string& name() const override;
    void SetName(std::string name) override;

    template <class T>
    T* GetComponent() const;

protected:
    Component();
    Scene* sceneOf() const override;
    void DestroyNow() override;

private:
    friend class GameObject;
    GameObject* m_gameObject;
};

}  // namespace Engine
