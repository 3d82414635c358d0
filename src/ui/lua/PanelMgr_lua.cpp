/*
 * Puts the panel manager within reach of scripts. Most calls go straight to its own methods, while
 * ShowPanel detours through LuaPanel, which turns the script's table into the name and hooks the
 * manager needs. Args and Doc describe the entry before them, so they have to move together with
 * it.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Slider.h"
#include "ui/BasePanel.h"
#include "ui/PanelMgr.h"
#include "ui/bridge/LuaPanel.h"
#include "ui/lua/Register.h"

// One panel manager per process: New answers it too.
void Register_PanelMgr(Engine::Lua::Binder& b) {
    using Engine::Lua::LuaTable;
    // The same function serves the factory and the instance property, so the two cannot drift
    // apart.
    auto one = [] { return &PanelMgr::instance(); };
    b.Class<PanelMgr>("", "PanelMgr")
        .Doc("Shows and hides the game's panels, made from layouts by resource id.")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("Init", &PanelMgr::Init)
        .Method("GetPanelById", &PanelMgr::GetPanelById)
        .Args({"panelId"})
        .Method("ShowPanel",
                [](PanelMgr& self, std::int32_t id, LuaTable luaObj, Engine::Transform* parent) {
                    // luaObj is this call's own parameter, so it can be moved on to LuaPanel.
                    return LuaPanel::ShowPanel(self, id, std::move(luaObj), parent);
                })
        .Args({"panelId", "luaObj", "parent"})
        .Doc("Shows the panel of that layout id under parent (nil: its layer), driven by the Lua table.")
        .Method("HidePanel", &PanelMgr::HidePanel)
        .Args({"panelId"})
        .Method("HideAllPanels", &PanelMgr::HideAllPanels)
        .Method("AddClick", &PanelMgr::AddClick)
        .Args({"obj", "func"})
        .Doc("Calls func when the object's button is clicked.")
        .Method("AddSliderMove", &PanelMgr::AddSliderMove)
        .Args({"slider", "func"})
        .Method("Tween", &PanelMgr::Tween)
        .Args({"time", "Vfunc", "Cfunc"})
        .Method("SetGray", &PanelMgr::SetGray)
        .Args({"obj", "isGray"})
        .Method("PlayVibrate", &PanelMgr::PlayVibrate)
        .Method("setTMPText", &PanelMgr::setTMPText)
        .Args({"obj", "str"});
}
