/*
 * Builds the tween that moves a transform's local position to m_to, first jumping to m_from when
 * one was given.
 */
#include "engine/tween/TweenPosition.h"

#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

namespace Engine {

Tween* TweenPosition::Build() {
    Ref<Transform> t(transform());
    if (m_hasFrom) t->SetLocalPosition(m_from);
    return Tweens::To([t] { return t->localPosition(); }, [t](Vector3 v) { t->SetLocalPosition(v); }, m_to,
                      duration())
        ->SetRelative(relative());
}

}  // namespace Engine
