#pragma once

#include "engine/core/Behaviour.h"

namespace Engine {

// The scene object that gives the tweens their frame: made in the active scene when the first tween
// of a world is made, it runs Tweens::Update in the frame's Update with the frame's scaled and
// unscaled deltas. When its world ends, the tweens end with it.
class TweenDriver final : public Behaviour {
public:
    static constexpr const char* kObjectName = "Tweens";

    void Update() override;
    void OnDestroy() override;
};

}  // namespace Engine
