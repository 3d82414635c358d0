#pragma once

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"

// The first scene's fixed interface objects, looked up once by PanelMgr::Init. Callers choose a
// layer by passing its transform as a panel's parent. A layer missing from the scene leaves its
// field empty.
struct GlobalObjs {
    static inline Engine::Ref<Engine::Canvas> s_canvas;
    static inline Engine::Ref<Engine::Transform> s_topPanel;
    static inline Engine::Ref<Engine::Transform> s_windowPanel;
    static inline Engine::Ref<Engine::Transform> s_gamePanel;
    static inline Engine::Ref<Engine::Transform> s_bgPanel;

    // Looks the five objects up by name in the active scene ("Canvas", "TopPanel", "WindowPanel",
    // "GamePanel", "BgPanel").
    static void Find();
    static void ResetForTests();
};
