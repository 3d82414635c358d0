/*
 * Looks up component types and the network manager on behalf of scripts, holding no state of its
 * own.
 */
#include "app/LuaHelper.h"

#include "net/bridge/NetworkManager.h"

namespace Hollin {

const Engine::ComponentType* LuaHelper::GetType(const std::string& classname) {
    const auto& registry = Engine::ComponentRegistry::instance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const Engine::ComponentType* type = registry.Find(classname)) return type;
        constexpr std::string_view prefix = "Hollin.";
        // Only a leading prefix counts: "Hollin.LuaBehaviour" is tried again as "LuaBehaviour",
        // "My.Hollin.X" is not.
        if (classname.rfind(prefix, 0) == 0) {
            if (const Engine::ComponentType* type = registry.Find(classname.substr(prefix.size())))
                return type;
        }
    }
    return nullptr;
}

NetworkManager* LuaHelper::GetNetManager() {
    return NetworkManager::GetInstance();
}

}  // namespace Hollin
