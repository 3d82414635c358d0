#pragma once

#include <string>

#include "engine/core/ComponentRegistry.h"

namespace Hollin {

class NetworkManager;

// Finds the shell's own types and the network bridge for the scripts.
class LuaHelper {
public:
    // The component type registered under the full name ("Hollin.LuaBehaviour") or, for the shell's own
    // classes, under the name without the "Hollin." prefix; null when there is none. The lookup is
    // made a second time when the first gives nothing, with the same result.
    static const Engine::ComponentType* GetType(const std::string& classname);
    static NetworkManager* GetNetManager();
};

}  // namespace Hollin
