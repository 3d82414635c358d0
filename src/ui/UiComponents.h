#pragma once

// The interface services' components that layouts may name: PrefabBinder, PrefabObjBinder,
// EventListen, AnimationEventTrigger and BasePanel.
class UiComponents {
public:
    static void RegisterComponents();
};
