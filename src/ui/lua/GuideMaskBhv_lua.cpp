/*
 * Exposes the guide mask behaviour to Lua: scripts may read or set target and call DoGuide.
 */
#include "engine/core/GameObject.h"
#include "ui/GuideMaskBhv.h"
#include "ui/lua/Register.h"

void Register_GuideMaskBhv(Engine::Lua::Binder& b) {
    b.Class<GuideMaskBhv>("", "GuideMaskBhv")
        .Base<Engine::Behaviour>()
        .Method("DoGuide", &GuideMaskBhv::DoGuide)
        .Property("target", &GuideMaskBhv::target, &GuideMaskBhv::target);
}
