#include "app/LuaBehaviour.h"
#include "app/lua/Register.h"

void Register_LuaBehaviour(Engine::Lua::Binder& b) {
    using Hollin::LuaBehaviour;
    b.Class<LuaBehaviour>("Hollin", "LuaBehaviour")
        .Method("OnInit", [](LuaBehaviour& self, const std::string& text) { self.OnInit(nullptr, text); })
        .Method("RemoveClick", &LuaBehaviour::RemoveClick)
        .Method("ClearClick", &LuaBehaviour::ClearClick)
        .Meta("__eq", [](LuaBehaviour* a, LuaBehaviour* z) { return a == z; })
        .Meta("__tostring",
              [](LuaBehaviour& self) { return self.gameObject()->name() + " (Hollin.LuaBehaviour)"; });
}
