#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/Base.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Template.h"
#include "engine/lua/LuaFunction.h"

namespace Hollin {

// Forwards its object's wake-up, start and clicks to the Lua functions <object name>.Awake, .Start and
// .OnClick. The name is read at each call, so renaming the object changes which table receives them.
class LuaBehaviour : public Base {
public:
    std::string data;
    std::shared_ptr<Engine::AssetBundle> bundle;
    // The click registry: nothing in the shell adds to it; RemoveClick and ClearClick release entries.
    std::map<std::string, Engine::Lua::LuaFunction> buttons;

    void OnClick();
    void OnClickEvent(Engine::GameObject* go);
    void OnInit(std::shared_ptr<Engine::AssetBundle> assets, const std::string& text);
    // A template of the stored bundle, or null.
    std::shared_ptr<const Engine::Template> LoadAsset(const std::string& assetName) const;
    void RemoveClick(Engine::GameObject* go);
    void ClearClick();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Hollin
