/*
 * Exposes the animation event component to Lua as an engine behaviour, with its message method and
 * a readable, writable aniEvent.
 */
#include "ui/AnimationEventTrigger.h"
#include "ui/lua/Register.h"

void Register_AnimationEventTrigger(Engine::Lua::Binder& b) {
    b.Class<AnimationEventTrigger>("", "AnimationEventTrigger")
        .Base<Engine::Behaviour>()
        .Method("AniMsgStr", &AnimationEventTrigger::AniMsgStr)
        .Property("aniEvent", &AnimationEventTrigger::aniEvent, &AnimationEventTrigger::aniEvent);
}
