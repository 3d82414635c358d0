#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "luahost/LuaManager.h"

namespace Hollin {

// The one-line call of a Lua function by dotted name: nothing when the function does not exist (the
// runtime reports the miss), its results otherwise; a Lua error throws LuaException.
class LuaCall {
public:
    template <class... A>
    static std::optional<std::vector<LuaManager::Value>> CallFunc(const std::string& funcName, A&&... args) {
        return LuaManager::instance()->CallFunction(funcName, std::forward<A>(args)...);
    }
};

}  // namespace Hollin
