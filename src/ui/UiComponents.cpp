/*
 * Puts five component types into the engine's component registry, each under a text name equal to
 * its class name, so that a layout can ask for them by that text.
 */
#include "ui/UiComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "ui/AnimationEventTrigger.h"
#include "ui/BasePanel.h"
#include "ui/EventListen.h"
#include "ui/PrefabBinder.h"
#include "ui/PrefabObjBinder.h"

void UiComponents::RegisterComponents() {
    Engine::RegisterComponent<PrefabBinder>("PrefabBinder");
    Engine::RegisterComponent<PrefabObjBinder>("PrefabObjBinder");
    Engine::RegisterComponent<EventListen>("EventListen");
    Engine::RegisterComponent<AnimationEventTrigger>("AnimationEventTrigger");
    Engine::RegisterComponent<BasePanel>("BasePanel");
}
