#pragma once

#include "engine/tween/TransformTween.h"

namespace Engine {

// Tweens the local rotation (about the z axis, in degrees) of its object's transform.
class TweenRotation final
    : public TransformTween<float, &Transform::localRotation, &Transform::SetLocalRotation> {
public:
    static void Fields(FieldTable<TweenRotation>& f) { ValueFields(f); }
};

}  // namespace Engine
