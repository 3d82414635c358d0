#include "engine/tween/TweenDriver.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweens.h"

namespace Engine {

void TweenDriver::Update() {
    if (Tweens::IsDriver(this)) Tweens::Update(Time::deltaTime(), Time::unscaledDeltaTime());
}

void TweenDriver::OnDestroy() {
    // A scene that is being torn down is no longer the active one.
    Tweens::DriverGone(this, Scene::active() != gameObject()->scene());
}

}  // namespace Engine
