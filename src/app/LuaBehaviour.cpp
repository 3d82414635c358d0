/*
 * Turns engine callbacks into Lua calls by joining the object's name with the event's, and keeps
 * the bundle given to OnInit for LoadAsset until OnDestroy lets it go.
 */
#include "app/LuaBehaviour.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "luahost/LuaCall.h"
#include "luahost/ScriptUtil.h"

namespace Hollin {

void LuaBehaviour::Awake() {
    LuaCall::CallFunc(gameObject()->name() + ".Awake", gameObject());
}

void LuaBehaviour::Start() {
    LuaCall::CallFunc(gameObject()->name() + ".Start");
}

void LuaBehaviour::OnClick() {
    LuaCall::CallFunc(gameObject()->name() + ".OnClick");
}

void LuaBehaviour::OnClickEvent(Engine::GameObject* go) {
    // The table comes from this component's object, the argument is the clicked one: on "Shop", a
    // click on "Buy" calls Shop.OnClick with Buy.
    LuaCall::CallFunc(gameObject()->name() + ".OnClick", go);
}

void LuaBehaviour::OnInit(std::shared_ptr<Engine::AssetBundle> assets, const std::string& text) {
    bundle = std::move(assets);
    data = text;
    Engine::Debug::LogWarning("OnInit---->>>" + gameObject()->name() + " text:>" + text);
}

std::shared_ptr<const Engine::Template> LuaBehaviour::LoadAsset(const std::string& assetName) const {
    // Before OnInit, or for a name the bundle lacks, the answer is null without a log line; a
    // failed load is logged and also gives null, so callers test for null alone.
    if (!bundle || !bundle->Contains(assetName)) return nullptr;
    try {
        return Engine::Template::Load(*bundle, assetName);
    } catch (const std::exception& e) {
        Engine::Debug::LogError("LuaBehaviour.LoadAsset " + assetName + ": " + e.what());
        return nullptr;
    }
}

void LuaBehaviour::RemoveClick(Engine::GameObject* go) {
    if (!go) return;
    // Entries are found by the object's present name; a name without an entry changes nothing.
    buttons.erase(go->name());  // the handle's release is queued by its destructor
}

void LuaBehaviour::ClearClick() {
    buttons.clear();
}

void LuaBehaviour::OnDestroy() {
    // Nothing is cached from a bundle: dropping it unloads it and what came from it.
    bundle.reset();
    ClearClick();
    ScriptUtil::ClearMemory();
    Engine::Debug::Log("~" + gameObject()->name() + " was destroy!");
}

}  // namespace Hollin
