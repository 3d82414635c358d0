/*
 * Registers Hollin.Base with Engine::Behaviour as its base and no members added.
 */
#include "app/Base.h"
#include "app/lua/Register.h"
#include "engine/core/Behaviour.h"

void Register_Base(Engine::Lua::Binder& b) {
    b.Class<Hollin::Base>("Hollin", "Base").Base<Engine::Behaviour>();
}
