#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"

namespace Hollin {

// Calls one Lua function, named in the template, when its object starts: with the object, and with
// the parameter list as a second argument when there is one.
class CallLuaBehaviour : public Engine::Behaviour {
public:
    std::string luaFunName;
    std::vector<std::string> pamamList;

    void Start() override;

    // In templates: "luaFunName", "pamamList" (an array of texts).
    static void Fields(Engine::FieldTable<CallLuaBehaviour>& f);
};

}  // namespace Hollin
