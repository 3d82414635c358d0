/*
 * Builds the scale tween; both lambdas hold their own Ref to the transform, so neither needs this
 * component later.
 */
#include "engine/tween/TweenScale.h"

#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

namespace Engine {

Tween* TweenScale::Build() {
    Ref<Transform> t(transform());
    if (m_hasFrom) t->SetLocalScale(m_from);
    return Tweens::To([t] { return t->localScale(); }, [t](Vector3 v) { t->SetLocalScale(v); }, m_to,
                      duration())
        ->SetRelative(relative());
}

}  // namespace Engine
