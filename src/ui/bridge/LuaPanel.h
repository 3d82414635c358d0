#pragma once

#include <cstdint>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"
#include "ui/PanelHooks.h"

class BasePanel;
class PanelMgr;

namespace Engine {
class Transform;
}  // namespace Engine

// A panel whose behaviour is a script's table (OnShow, OnHide, Update, RegistEvent, UnRegistEvent, each
// optional): the hooks are the table's functions, called with the table as self. A Lua error in one
// reaches the caller as Engine::Lua::LuaException.
class LuaPanel : public PanelHooks {
public:
    // Takes the table's hooks as they are now (through its metatable too, so class-style tables work).
    explicit LuaPanel(Engine::Lua::LuaTable luaObj);

    // BasePanel.LuaBind: the panel keeps the table and takes its hooks, in place of any it had.
    static void LuaBind(BasePanel& panel, Engine::Lua::LuaTable luaObj);
    // PanelMgr.ShowPanel with a table: a new panel's object is named after the table's panelName
    // (read the way scripts read it, "BasePanel" when it is no string). A later call for an id already
    // shown or hidden shows that panel again and ignores the table passed.
    static BasePanel* ShowPanel(PanelMgr& mgr, std::int32_t panelId, Engine::Lua::LuaTable luaObj,
                                Engine::Transform* parent);

    void OnShow(Engine::Transform* parent) override;
    void RegistEvent() override;
    void OnHide() override;
    void UnRegistEvent() override;
    void Update() override;

    Engine::Lua::LuaTable m_luaObj;
    // Empty where the table has no function of that name.
    Engine::Lua::LuaFunction luaFuncOnShow;
    Engine::Lua::LuaFunction luaFuncOnHide;
    Engine::Lua::LuaFunction luaFuncUpdate;
    Engine::Lua::LuaFunction luaFuncRegistEvent;
    Engine::Lua::LuaFunction luaFuncUnRegistEvent;
};
