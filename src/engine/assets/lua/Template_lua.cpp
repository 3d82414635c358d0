#include <stdexcept>
#include <string>

#include "engine/assets/Template.h"
#include "engine/assets/lua/Register.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace {

using Engine::GameObject;
using Engine::Template;
using Engine::Transform;
using Engine::Lua::Nil;

float SafeDivide(float a, float b) {
    return b == 0 ? 0 : a / b;
}

// The copy is built straight under its parent, so its behaviours wake there. Keeping the world
// position then means reading the template's own placement as world values, the way a root copy
// would have had them.
GameObject* Make(const Template& t, Transform* parent, bool worldPositionStays) {
    GameObject* go = t.Instantiate(parent);
    if (!go || !parent || !worldPositionStays) return go;
    Transform* tf = go->transform();
    const Engine::Vector3 position = tf->localPosition();
    const Engine::Vector3 scale = tf->localScale();
    const Engine::Vector3 parentScale = parent->lossyScale();
    tf->SetLocalRotation(tf->localRotation() - parent->rotation());
    tf->SetLocalScale({SafeDivide(scale.x, parentScale.x), SafeDivide(scale.y, parentScale.y),
                       SafeDivide(scale.z, parentScale.z)});
    tf->SetPosition(position);
    return go;
}

// Scene objects are made from templates only: the engine has no way to copy a live object.
[[noreturn]] void NoCopy(const std::string& cls) {
    throw std::invalid_argument(cls +
                                ".Instantiate: only a prefab can be instantiated, this engine does not copy "
                                "scene objects");
}

// Instantiate(prefab [, parent [, worldPositionStays]]): the new scene object, or nil when it could
// not be built (logged). A nil parent makes a root; without worldPositionStays the copy keeps the
// template's placement relative to its parent.
template <class C>
void AddInstantiate(Engine::Lua::ClassBuilder<C>& builder, const std::string& cls) {
    builder.Static(
        "Instantiate", [](const Template& t) { return Make(t, nullptr, false); },
        [](const Template& t, Transform& parent) { return Make(t, &parent, false); },
        [](const Template& t, Nil) { return Make(t, nullptr, false); },
        [](const Template& t, Transform& parent, bool stays) { return Make(t, &parent, stays); },
        [](const Template& t, Nil, bool) { return Make(t, nullptr, false); },
        [cls](const GameObject&) -> GameObject* { NoCopy(cls); },
        [cls](const GameObject&, Transform&) -> GameObject* { NoCopy(cls); },
        [cls](const GameObject&, Transform&, bool) -> GameObject* { NoCopy(cls); });
}

}  // namespace

void Register_Template(Engine::Lua::Binder& b) {
    // A prefab is a template of scene objects; the scripts get one from Util.LoadPrefab or
    // LuaBehaviour.LoadAsset and make objects of it with Instantiate.
    b.Class<Template>("UnityEngine", "Prefab")
        .Property("name", &Template::name)
        .Property("objectCount", &Template::objectCount)
        .Meta("__tostring", [](const Template& t) { return t.name() + " (UnityEngine.Prefab)"; });
    auto object = b.Class<Engine::Object>("UnityEngine", "Object");
    AddInstantiate(object, "UnityEngine.Object");
    auto gameObject = b.Class<GameObject>("UnityEngine", "GameObject");
    AddInstantiate(gameObject, "UnityEngine.GameObject");
}
