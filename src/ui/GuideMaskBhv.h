#pragma once

#include <array>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {
class Canvas;
class GameObject;
class Material;
}  // namespace Engine

// Drives the hole of a tutorial's mask: a full-screen image, drawn with a circular-cut material,
// that darkens everything but a disc around one control. A guide step centres the hole on the
// target and opens it wide enough to show the whole canvas; each frame it then closes smoothly down
// to the target's half-diagonal. The EventPermeate beside it lets touches reach the target only.
//
// The material's "_Center" (x, y, 0, 0) and "_Silder" (the radius) are in the canvas's local units,
// the origin at its centre and y up; GuideMaskImage turns them into pixels when it draws.
class GuideMaskBhv : public Engine::Behaviour {
public:
    // Starts a step on `target` (an object with a rectangle). Throws std::invalid_argument without a
    // target, or when the mask's object lacks its EventPermeate or image, or no canvas is known.
    void DoGuide(Engine::GameObject* target);

    Engine::Ref<Engine::GameObject> target;
    std::shared_ptr<Engine::Material> material;
    float diameter = 0;
    float current = 0;
    std::array<Engine::Vector3, 4> corners{};
    float yVelocity = 0;

    // A world point's x and y taken as a screen position, in the local space of the canvas's
    // rectangle (through the camera on the canvas's object when it has one).
    static Engine::Vector2 WordToCanvasPos(const Engine::Canvas& canvas, Engine::Vector3 p);

    // Registers the mask's components for templates ("GuideMaskBhv", "EventPermeate",
    // "GuideMaskImage").
    static void RegisterComponents();

    void Update() override;

    static constexpr float kSmoothTime = 0.3f;
};
