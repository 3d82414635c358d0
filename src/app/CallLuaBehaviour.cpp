/*
 * Makes a single Lua call at Start, its arguments chosen by whether the parameter list holds
 * anything.
 */
#include "app/CallLuaBehaviour.h"

#include "engine/core/GameObject.h"
#include "luahost/LuaCall.h"

namespace Hollin {

void CallLuaBehaviour::Start() {
    // With an empty list the Lua function gets one argument, not an empty second one.
    if (!pamamList.empty()) {
        LuaCall::CallFunc(luaFunName, gameObject(), pamamList);
    } else {
        LuaCall::CallFunc(luaFunName, gameObject());
    }
}

void CallLuaBehaviour::Fields(Engine::FieldTable<CallLuaBehaviour>& f) {
    f.Add("luaFunName", &CallLuaBehaviour::luaFunName).Add("pamamList", &CallLuaBehaviour::pamamList);
}

}  // namespace Hollin
