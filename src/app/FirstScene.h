#pragma once

#include <string_view>

namespace Engine {
class GameObject;
}

// The application's first scene: a template, resources/StartScene.prefab of the package, holding the
// object with the StartUp entry component. A package without one starts with the built-in scene below.
namespace FirstScene {

// What a package without its own first scene starts with: the cameras, the event system, the canvas
// with its four layers (drawn bottom to top: BgPanel, GamePanel, WindowPanel, TopPanel) and the entry
// object.
inline constexpr std::string_view kBuiltIn = R"({
  "name": "StartScene",
  "children": [
    { "name": "Main Camera", "components": [ { "type": "Camera", "clearFlags": "SolidColor" } ] },
    { "name": "UICamera", "components": [ { "type": "Camera", "clearFlags": "Depth", "depth": 1 } ] },
    { "name": "EventSystem", "components": [ { "type": "EventSystem" } ] },
    {
      "name": "Canvas",
      "rect": {},
      "components": [
        { "type": "Canvas" },
        { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720] }
      ],
      "children": [
        { "name": "BgPanel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
        { "name": "GamePanel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
        { "name": "WindowPanel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
        { "name": "TopPanel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } }
      ]
    },
    { "name": "StartUp", "components": [ { "type": "StartUp" } ] }
  ]
})";

// Registers the components a first scene may use: the application's ("StartUp", "DevTestScene",
// "I18NText"), the interface services' (binders, click listeners, panels) and the engine's cameras,
// tweens and interface components.
void RegisterComponents();

// Builds the first scene in the active scene. Throws Engine::StartupError when it cannot be built or
// holds no active StartUp component (the error in the log names what is wrong).
Engine::GameObject* Build();

}  // namespace FirstScene
