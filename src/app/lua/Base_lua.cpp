#include "app/Base.h"
#include "luahost/LuaBinder.h"

void Register_Base(Engine::Lua::Binder& b) {
    b.Class<Hollin::Base>("Hollin", "Base");
}
