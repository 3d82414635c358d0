/*
 * Gives the binder tests a ready JSON layout and a fixture that turns such JSON into live objects
 * and finds them again by name. SetUp registers the engine's and the game's component types before
 * a test calls Make, because the template refers to its components by type name. The names in
 * kBoundLayout are also the expectations of the tests, so a change there has to be matched in
 * them.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Ui.h"
#include "support/PlayerFixture.h"
#include "ui/PrefabBinder.h"
#include "ui/PrefabObjBinder.h"
#include "ui/UiComponents.h"

namespace PanelTesting {

// A layout with one control of each kind and both binders over them, made from a template the way
// game layouts are.
inline constexpr const char* kBoundLayout = R"({
  "name": "Layout", "rect": {},
  "components": [
    { "type": "PrefabBinder", "items": [
        { "name": "ok", "obj": "Ok:Button" }, { "name": "label", "obj": "Label:Text" },
        { "name": "music", "obj": "Music:Toggle" }, { "name": "name", "obj": "Name:InputField" },
        { "name": "choice", "obj": "Choice:Dropdown" }, { "name": "volume", "obj": "Volume:Slider" },
        { "name": "dialog", "obj": "Dialog" }, { "name": "root", "obj": "" }, { "name": "empty", "obj": null } ] },
    { "type": "PrefabObjBinder", "items": [
        { "name": "ok", "obj": "Ok:Button" }, { "name": "label", "obj": "Label:Text" },
        { "name": "music", "obj": "Music:Toggle" }, { "name": "dialog", "obj": "Dialog" },
        { "name": "twice", "obj": "Ok:Button" }, { "name": "twice", "obj": "Label:Text" } ] }
  ],
  "children": [
    { "name": "Ok", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
    { "name": "Label", "rect": {}, "components": [ { "type": "Text", "text": "authored" } ] },
    { "name": "Music", "rect": {}, "components": [ { "type": "Image" }, { "type": "Toggle", "isOn": false } ] },
    { "name": "Name", "rect": {}, "components": [ { "type": "Image" }, { "type": "InputField" } ] },
    { "name": "Choice", "rect": {}, "components": [ { "type": "Image" }, { "type": "Dropdown" } ] },
    { "name": "Volume", "rect": {}, "components": [ { "type": "Image" }, { "type": "Slider" } ] },
    { "name": "Dialog", "rect": {}, "active": false }
  ]
})";

class BinderTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
    }

    // Parses the JSON and instantiates it in one go. A null result is recorded as a failure but
    // does not stop the test, since EXPECT_NE carries on and the pointer is returned as it is.
    Engine::GameObject* Make(const std::string& json) {
        auto made = Engine::Template::Parse(json, "layout")->Instantiate();
        EXPECT_NE(made, nullptr);
        return made;
    }
    // Searches the direct children only, in sibling order, and returns the first whose name
    // matches exactly, or null. Whether the child is active is not considered, so the inactive
    // "Dialog" can be fetched too.
    static Engine::GameObject* Child(Engine::GameObject* root, const std::string& name) {
        for (int i = 0; i < root->transform()->childCount(); ++i) {
            Engine::GameObject* go = root->transform()->GetChild(i)->gameObject();
            if (go->name() == name) return go;
        }
        return nullptr;
    }
    // Null means either that there is no such child or that it lacks a T.
    template <class T>
    static T* Child(Engine::GameObject* root, const std::string& name) {
        Engine::GameObject* go = Child(root, name);
        return go ? go->GetComponent<T>() : nullptr;
    }
};

}  // namespace PanelTesting
