#include "app/Base.h"
#include "app/lua/Register.h"

void Register_Base(Engine::Lua::Binder& b) {
    b.Class<Hollin::Base>("Hollin", "Base");
}
