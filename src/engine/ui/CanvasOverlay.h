#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace Engine {

class Camera;

// The scene object that draws the overlay canvases: a camera over every other one that clears
// nothing, and, late in each frame, the layout pass of every canvas, so changes are invalidated
// before any camera paints. Made with the first canvas of a world.
class CanvasOverlay : public Behaviour {
public:
    static constexpr float kDepth = 1.0e9f;
    // The overlay of the running world, made when missing.
    static CanvasOverlay* Ensure();

    void LateUpdate() override;

protected:
    void Awake() override;
};

}  // namespace Engine
