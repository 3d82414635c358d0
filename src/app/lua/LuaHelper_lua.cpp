#include "app/LuaHelper.h"
#include "app/lua/Register.h"
#include "net/NetworkManager.h"

// A type is handed to the scripts as a small object with its registered name.
void Register_LuaHelper(Engine::Lua::Binder& b) {
    using Engine::ComponentType;
    b.Class<ComponentType>("Hollin", "ComponentType")
        .Property("Name", [](const ComponentType& t) { return t.name(); })
        .Meta("__tostring", [](const ComponentType& t) { return t.name(); });
    b.Library("Hollin", "LuaHelper")
        .Static("GetType",
                [](const std::string& name) {
                    return const_cast<ComponentType*>(Hollin::LuaHelper::GetType(name));
                })
        .Static("GetNetManager", [] { return Hollin::LuaHelper::GetNetManager(); });
}
