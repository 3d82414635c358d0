#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/LuaBehaviour.h"
#include "app/lua/Register.h"
#include "engine/core/Behaviour.h"
#include "engine/lua/LuaRef.h"

void Register_LuaBehaviour(Engine::Lua::Binder& b) {
    using Hollin::LuaBehaviour;
    // Hollin.Base comes after it in the registration order, so the engine's behaviour members are
    // taken from Behaviour itself (Base adds none of its own).
    b.Class<LuaBehaviour>("Hollin", "LuaBehaviour")
        .Base<Engine::Behaviour>()
        // OnInit(bundle, text) as the native call is written, and OnInit(text). Scripts hold no asset
        // bundle objects, so the bundle they pass is nil.
        .Method(
            "OnInit", [](LuaBehaviour& self, const std::string& text) { self.OnInit(nullptr, text); },
            [](LuaBehaviour& self, const Engine::Lua::Value& bundle, const std::string& text) {
                if (!std::holds_alternative<std::monostate>(bundle))
                    throw std::invalid_argument("invalid arguments to method: Hollin.LuaBehaviour.OnInit");
                self.OnInit(nullptr, text);
            })
        // A prefab of the bundle OnInit stored, or nil (no bundle, or no such prefab in it).
        .Method("LoadAsset",
                [](const LuaBehaviour& self, const std::string& name) {
                    return std::const_pointer_cast<Engine::Template>(self.LoadAsset(name));
                })
        .Method("RemoveClick", &LuaBehaviour::RemoveClick)
        .Method("ClearClick", &LuaBehaviour::ClearClick)
        .Meta("__eq", [](LuaBehaviour* a, LuaBehaviour* z) { return a == z; })
        .Meta("__tostring",
              [](LuaBehaviour& self) { return self.gameObject()->name() + " (Hollin.LuaBehaviour)"; });
}
