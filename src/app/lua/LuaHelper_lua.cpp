#include <stdexcept>
#include <string>

#include "app/LuaHelper.h"
#include "app/lua/Register.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Stack.h"
#include "net/bridge/NetworkManager.h"

namespace {

constexpr std::string_view kShellPrefix = "Hollin.";

// GetType(name): a component type as a Hollin.ComponentType (with its Name); any other bound class as
// its class table, the one scripts reach by that name; nil for a name no bound class has. Registered
// as a raw function, it runs under the binder's guard: what it throws becomes a Lua error.
int GetType(lua_State* L) {
    if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING)
        throw std::invalid_argument("invalid arguments to method: Hollin.LuaHelper.GetType");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    const std::string name(text, size);
    if (const Engine::ComponentType* type = Hollin::LuaHelper::GetType(name)) {
        Engine::Lua::detail::Push(L, const_cast<Engine::ComponentType*>(type));
        return 1;
    }
    using Engine::Lua::LuaState;
    // The shell's own classes also answer to their names without the prefix.
    if (LuaState::PushClass(L, name) ||
        (name.rfind(kShellPrefix, 0) != 0 && LuaState::PushClass(L, std::string(kShellPrefix) + name)))
        return 1;
    lua_pushnil(L);
    return 1;
}

}  // namespace

// A component type is handed to the scripts as a small object with its registered name.
void Register_LuaHelper(Engine::Lua::Binder& b) {
    using Engine::ComponentType;
    b.Class<ComponentType>("Hollin", "ComponentType")
        .Property("Name", [](const ComponentType& t) { return t.name(); })
        .Meta("__tostring", [](const ComponentType& t) { return t.name(); });
    b.Library("Hollin", "LuaHelper")
        .RawStatic("GetType", &GetType, "(string name) -> any")
        .Static("GetNetManager", [] { return Hollin::LuaHelper::GetNetManager(); });
}
