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
    auto one = [] { return &PanelMgr::instance(); };
    b.Class<PanelMgr>("", "PanelMgr")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("Init", &PanelMgr::Init)
        .Method("GetPanelById", &PanelMgr::GetPanelById)
        .Method("ShowPanel",
                [](PanelMgr& self, std::int32_t id, LuaTable luaObj, Engine::Transform* parent) {
                    return LuaPanel::ShowPanel(self, id, std::move(luaObj), parent);
                })
        .Method("HidePanel", &PanelMgr::HidePanel)
        .Method("HideAllPanels", &PanelMgr::HideAllPanels)
        .Method("AddClick", &PanelMgr::AddClick)
        .Method("AddSliderMove", &PanelMgr::AddSliderMove)
        .Method("Tween", &PanelMgr::Tween)
        .Method("SetGray", &PanelMgr::SetGray)
        .Method("PlayVibrate", &PanelMgr::PlayVibrate)
        .Method("setTMPText", &PanelMgr::setTMPText);
}
