/*
 * Builds the tween that turns a transform about z, reading its starting angle through the getter
 * when the tween starts.
 */
#include "engine/tween/TweenRotation.h"

#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

namespace Engine {

Tween* TweenRotation::Build() {
    Ref<Transform> t(transform());
    if (m_hasFrom) t->SetLocalRotation(m_from);
    return Tweens::To([t] { return t->localRotation(); }, [t](float v) { t->SetLocalRotation(v); }, m_to,
                      duration())
        ->SetRelative(relative());
}

}  // namespace Engine
