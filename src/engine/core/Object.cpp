#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/Scene.h"

namespace Engine {

namespace {
int NextInstanceId() {
    // Negative like the ids of objects made at run time elsewhere; never reused in a process.
    static std::atomic<int> next{0};
    return --next;
}
}  // namespace

Object::Object(std::string name)
    : m_name(std::move(name)),
      m_instanceId(NextInstanceId()),
      m_lifeline(std::make_shared<detail::Lifeline>()) {
    m_lifeline->object = this;
}

Object::~Object() {
    m_lifeline->object = nullptr;
}

void Object::Destroy(Object* object, float delay) {
    if (!object || object->destroyed()) return;
    Scene* scene = object->sceneOf();
    if (!scene) return;
    scene->QueueDestroy(object, delay);
}

void Object::DestroyImmediate(Object* object) {
    if (!object || object->destroyed()) return;
    object->DestroyNow();
}

}  // namespace Engine
