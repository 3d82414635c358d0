/*
 * Looks up the canvas and four layers by name in the active scene and keeps them in static fields.
 * Find clears all five first, so without an active scene, or for a name that is not found, the
 * field is null and not a leftover from an earlier scene.
 */
#include "ui/GlobalObjs.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"

namespace {

Engine::Ref<Engine::Transform> LayerNamed(Engine::Scene& scene, const char* name) {
    Engine::GameObject* go = scene.Find(name);
    return go ? Engine::Ref<Engine::Transform>(go->transform()) : nullptr;
}

}  // namespace

void GlobalObjs::Find() {
    ResetForTests();
    Engine::Scene* scene = Engine::Scene::active();
    if (!scene) return;
    if (Engine::GameObject* canvas = scene->Find("Canvas")) s_canvas = canvas->GetComponent<Engine::Canvas>();
    s_topPanel = LayerNamed(*scene, "TopPanel");
    s_windowPanel = LayerNamed(*scene, "WindowPanel");
    s_gamePanel = LayerNamed(*scene, "GamePanel");
    s_bgPanel = LayerNamed(*scene, "BgPanel");
}

// Enlisted by its first clearing, which every Find does first.
void GlobalObjs::ResetForTests() {
    // A static's initializer runs once, so later clearings do not call Keep again.
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&s_canvas, "GlobalObjs", &GlobalObjs::ResetForTests);
    s_canvas = nullptr;
    s_topPanel = nullptr;
    s_windowPanel = nullptr;
    s_gamePanel = nullptr;
    s_bgPanel = nullptr;
}
