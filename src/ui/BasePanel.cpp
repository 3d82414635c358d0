/*
 * Runs a panel through showing and hiding, and relays each step to Lua functions read from its
 * table. LuaBind fills the hook fields, Show and Hide return early when m_state already has the
 * wanted value, and the virtual hooks they call invoke the Lua side with the table as first
 * argument.
 */
#include "ui/BasePanel.h"

namespace {

// A function field of the table, read the way scripts read it (metatables included).
Engine::Lua::LuaFunction FunctionOf(const Engine::Lua::LuaTable& table, const char* name) {
    lua_State* L = table.state();
    if (!L || table.type() != LUA_TTABLE) return {};
    const int top = lua_gettop(L);
    table.Push(L);
    lua_getfield(L, -1, name);
    Engine::Lua::LuaFunction out;
    if (lua_type(L, -1) == LUA_TFUNCTION) out = Engine::Lua::LuaFunction(L, -1);
    // Puts the stack back to its height on entry, whatever type the field had.
    lua_settop(L, top);
    return out;
}

}  // namespace

void BasePanel::Awake() {
    Capture();
}

void BasePanel::Capture() {
    // Fills a reference only while it is null, so the repeated calls from Show and Hide keep what
    // Awake captured.
    if (m_selfObj == nullptr) m_selfObj = gameObject();
    if (m_selfTransform == nullptr) m_selfTransform = transform();
}

void BasePanel::LuaBind(Engine::Lua::LuaTable luaObj) {
    m_luaObj = std::move(luaObj);
    luaFuncOnShow = FunctionOf(m_luaObj, "OnShow");
    luaFuncOnHide = FunctionOf(m_luaObj, "OnHide");
    luaFuncUpdate = FunctionOf(m_luaObj, "Update");
    luaFuncRegistEvent = FunctionOf(m_luaObj, "RegistEvent");
    luaFuncUnRegistEvent = FunctionOf(m_luaObj, "UnRegistEvent");
}

void BasePanel::Show() {
    if (m_state == 1) return;
    Capture();
    // Set before the hooks run, so a Show called from inside OnShow returns at once instead of
    // recursing.
    m_state = 1;
    m_selfObj->SetActive(true);
    OnShow(m_selfTransform.get());
    RegistEvent();
}

void BasePanel::OnShow(Engine::Transform* parent) {
    if (luaFuncOnShow) luaFuncOnShow.Invoke(m_luaObj, parent);
}

void BasePanel::RegistEvent() {
    if (luaFuncRegistEvent) luaFuncRegistEvent.Invoke(m_luaObj);
}

void BasePanel::Hide() {
    if (m_state == 0) return;
    Capture();
    OnHide();
    UnRegistEvent();
    m_selfObj->SetActive(false);
    m_state = 0;
}

void BasePanel::OnHide() {
    if (luaFuncOnHide) luaFuncOnHide.Invoke(m_luaObj);
}

void BasePanel::UnRegistEvent() {
    if (luaFuncUnRegistEvent) luaFuncUnRegistEvent.Invoke(m_luaObj);
}

void BasePanel::Update() {
    if (luaFuncUpdate) luaFuncUpdate.Invoke(m_luaObj);
}
