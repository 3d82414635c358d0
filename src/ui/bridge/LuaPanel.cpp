/*
 * Lets a script's table drive a panel. Showing goes through the manager, which gets one callback
 * for the table's name and one that binds the table to the panel as its hooks. Binding looks the
 * functions up once, so later hook calls use what was found then, and a function the script
 * replaces afterwards is not picked up.
 */
#include "ui/bridge/LuaPanel.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/core/Transform.h"
#include "ui/BasePanel.h"
#include "ui/PanelMgr.h"

namespace {

// A function field of the table, read the way scripts read it (metatables included).
Engine::Lua::LuaFunction FunctionOf(const Engine::Lua::LuaTable& table, const char* name) {
    lua_State* L = table.state();
    if (!L || table.type() != LUA_TTABLE) return {};
    const int top = lua_gettop(L);
    table.Push(L);
    lua_getfield(L, -1, name);
    Engine::Lua::LuaFunction out;
    // The function is taken from the stack before settop drops both it and the table.
    if (lua_type(L, -1) == LUA_TFUNCTION) out = Engine::Lua::LuaFunction(L, -1);
    lua_settop(L, top);
    return out;
}

// The table's panelName, read the same way; a class-style table may inherit its name.
std::string PanelNameOf(const Engine::Lua::LuaTable& table) {
    std::string name = "BasePanel";
    if (lua_State* L = table.state(); L && table.type() == LUA_TTABLE) {
        const int top = lua_gettop(L);
        table.Push(L);
        lua_getfield(L, -1, "panelName");
        // The exact type check keeps lua_tostring from turning a number into text: a panelName of
        // 5 gives "BasePanel".
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_settop(L, top);
    }
    return name;
}

}  // namespace

// m_luaObj is declared first and so filled first; the lookups must read it, as luaObj has been
// moved from.
LuaPanel::LuaPanel(Engine::Lua::LuaTable luaObj)
    : m_luaObj(std::move(luaObj)),
      luaFuncOnShow(FunctionOf(m_luaObj, "OnShow")),
      luaFuncOnHide(FunctionOf(m_luaObj, "OnHide")),
      luaFuncUpdate(FunctionOf(m_luaObj, "Update")),
      luaFuncRegistEvent(FunctionOf(m_luaObj, "RegistEvent")),
      luaFuncUnRegistEvent(FunctionOf(m_luaObj, "UnRegistEvent")) {}

void LuaPanel::LuaBind(BasePanel& panel, Engine::Lua::LuaTable luaObj) {
    panel.SetHooks(std::make_unique<LuaPanel>(std::move(luaObj)));
}

BasePanel* LuaPanel::ShowPanel(PanelMgr& mgr, std::int32_t panelId, Engine::Lua::LuaTable luaObj,
                               Engine::Transform* parent) {
    // Both callbacks refer to the local luaObj, so they must run before this returns, the name
    // before the bind that moves the table away.
    return mgr.ShowPanel(
        panelId, [&luaObj] { return PanelNameOf(luaObj); },
        [&luaObj](BasePanel& panel) { LuaBind(panel, std::move(luaObj)); }, parent);
}

void LuaPanel::OnShow(Engine::Transform* parent) {
    if (luaFuncOnShow) luaFuncOnShow.Invoke(m_luaObj, parent);
}

void LuaPanel::RegistEvent() {
    if (luaFuncRegistEvent) luaFuncRegistEvent.Invoke(m_luaObj);
}

void LuaPanel::OnHide() {
    if (luaFuncOnHide) luaFuncOnHide.Invoke(m_luaObj);
}

void LuaPanel::UnRegistEvent() {
    if (luaFuncUnRegistEvent) luaFuncUnRegistEvent.Invoke(m_luaObj);
}

void LuaPanel::Update() {
    if (luaFuncUpdate) luaFuncUpdate.Invoke(m_luaObj);
}
