/*
 * Gives scripts the panel class; LuaBind is a static that takes the panel first, so it binds as a
 * method.
 */
#include "ui/BasePanel.h"
#include "ui/bridge/LuaPanel.h"
#include "ui/lua/Register.h"

void Register_BasePanel(Engine::Lua::Binder& b) {
    b.Class<BasePanel>("", "BasePanel")
        .Base<Engine::Behaviour>()
        .Method("LuaBind", &LuaPanel::LuaBind)
        .Method("Show", [](BasePanel& self) { self.Show(); })
        .Method("Hide", [](BasePanel& self) { self.Hide(); });
}
