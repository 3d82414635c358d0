/*
 * Makes the component types known by name and then builds the scene from the package's template or
 * the built-in one. Registration has to come first, because a template names its components as
 * text. Build either returns a scene that can start the application or throws.
 */
#include "app/FirstScene.h"

#include <string>

#include "app/CallLuaBehaviour.h"
#include "app/DevTestScene.h"
#include "app/LuaBehaviour.h"
#include "app/StartUp.h"
#include "config/I18NText.h"
#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Ui.h"
#include "platform/PelionSDK.h"
#include "resources/UIResMgr.h"
#include "ui/GuideMaskBhv.h"
#include "ui/ParticleManager.h"
#include "ui/UiComponents.h"

namespace FirstScene {

void RegisterComponents() {
    // The quoted names are what a template's "type" entries are matched with, so changing one
    // breaks the templates that use it.
    Engine::RegisterComponent<StartUp>("StartUp");
    Engine::RegisterComponent<DevTestScene>("DevTestScene");
    Engine::RegisterComponent<I18NText>("I18NText");
    Engine::Camera::RegisterComponents();
    Engine::Tweens::RegisterComponents();
    Engine::Ui::RegisterComponents();
    UiComponents::RegisterComponents();
    Engine::RegisterComponent<UIResMgr>("UIResMgr");
    GuideMaskBhv::RegisterComponents();
    ParticleManager::RegisterComponents();
    Engine::RegisterComponent<Hollin::LuaBehaviour>("LuaBehaviour");
    Engine::RegisterComponent<Hollin::CallLuaBehaviour>("CallLuaBehaviour");
    PelionSDK::RegisterComponents();
}

Engine::GameObject* Build() {
    RegisterComponents();
    Engine::GameObject* scene = Engine::BuildFirstScene(kBuiltIn);
    if (!scene)
        throw Engine::StartupError("the first scene (resources/" + std::string(Engine::kStartSceneResource) +
                                   ".prefab) cannot be built: see the error above");
    // Without an active StartUp the scene would appear but nothing would start the application, so
    // this counts as a failure to start.
    if (scene->GetComponentInChildren<StartUp>() == nullptr) {
        // Copied now, because the message is put together after the scene is destroyed.
        const std::string name = scene->name();
        Engine::Object::DestroyImmediate(scene);
        throw Engine::StartupError("the first scene \"" + name +
                                   "\" has no active object with the StartUp component");
    }
    return scene;
}

}  // namespace FirstScene
