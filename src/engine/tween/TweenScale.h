#pragma once

#include "engine/tween/TransformTween.h"

namespace Engine {

// Tweens the local scale of its object's transform.
class TweenScale final : public TransformTween<Vector3, &Transform::localScale, &Transform::SetLocalScale> {
public:
    static void Fields(FieldTable<TweenScale>& f) { ValueFields(f); }
};

}  // namespace Engine
