#pragma once

#include "engine/tween/TransformTween.h"

namespace Engine {

// Tweens the local position of its object's transform.
class TweenPosition final
    : public TransformTween<Vector3, &Transform::localPosition, &Transform::SetLocalPosition> {
public:
    static void Fields(FieldTable<TweenPosition>& f) { ValueFields(f); }
};

}  // namespace Engine
