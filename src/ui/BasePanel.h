#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaTable.h"

// One screen of the game, on the object PanelMgr made for it under a layer. A Lua panel keeps its
// behaviour in a table (OnShow, OnHide, Update, RegistEvent, UnRegistEvent, each optional); a native
// panel derives from this class and overrides the hooks.
//
// The event registration brackets the visible time: RegistEvent runs after OnShow, UnRegistEvent after
// OnHide and before the object is deactivated.
class BasePanel : public Engine::Behaviour {
public:
    // 0 hidden, 1 shown.
    std::int32_t m_state = 0;
    Engine::Lua::LuaTable m_luaObj;
    Engine::Ref<Engine::GameObject> m_selfObj;
    Engine::Ref<Engine::Transform> m_selfTransform;
    // Empty where the table has no function of that name.
    Engine::Lua::LuaFunction luaFuncOnShow;
    Engine::Lua::LuaFunction luaFuncOnHide;
    Engine::Lua::LuaFunction luaFuncUpdate;
    Engine::Lua::LuaFunction luaFuncRegistEvent;
    Engine::Lua::LuaFunction luaFuncUnRegistEvent;

    // Keeps the table and takes its hooks (through its metatable too, so class-style tables work).
    void LuaBind(Engine::Lua::LuaTable luaObj);

    // Shows a hidden panel: activates it, then OnShow with its own transform, then RegistEvent. A Lua
    // error in a hook reaches the caller as Engine::Lua::LuaException, the state already changed.
    virtual void Show();
    virtual void OnShow(Engine::Transform* parent);
    virtual void RegistEvent();
    // Hides a shown panel: OnHide, UnRegistEvent, then deactivates it.
    virtual void Hide();
    virtual void OnHide();
    virtual void UnRegistEvent();

    void Awake() override;
    // The table's Update, every frame while the panel object is active.
    void Update() override;

protected:
    // Captured at wake; a panel made under an inactive layer has not woken when it is first shown.
    void Capture();
};
