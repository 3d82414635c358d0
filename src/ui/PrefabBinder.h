#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"

namespace Engine {
class Button;
class Text;
class Toggle;
}  // namespace Engine

// A layout's named references to its important controls, so code never searches the tree by path.
// The items are authored with the layout; when the binder wakes they become a dictionary and the
// list is dropped.
//
//     { "type": "PrefabBinder", "items": [ { "name": "tipsText", "obj": "Tips/Label:Text" } ] }
class PrefabBinder : public Engine::Behaviour {
public:
    struct Item {
        std::string name;
        Engine::Ref<Engine::Object> obj;  // a scene object or a component
        static void Fields(Engine::FieldTable<Item>& f);
    };

    // Nothing once the dictionary is built.
    std::optional<std::vector<Item>> items;

    // Null for "" and for a name that is not bound.
    Engine::Object* GetObj(const std::string& name) const;
    // Null when not bound; an object of another type logs "PrefabBinder GetObj name = <name>".
    template <class T>
    T* GetObj(const std::string& name) const {
        Engine::Object* obj = GetObj(name);
        if (!obj) return nullptr;
        if (T* typed = dynamic_cast<T*>(obj)) return typed;
        Engine::Debug::LogError("PrefabBinder GetObj name = " + name);
        return nullptr;
    }

    // Adds a click listener (earlier ones stay); null and an error when there is no such button.
    Engine::Button* SetBtnClick(const std::string& name, std::function<void()> cb);
    Engine::Text* SetText(const std::string& name, const std::string& text);
    // Adds a value listener (earlier ones stay).
    Engine::Toggle* SetToggle(const std::string& name, std::function<void(bool)> cb);

    void Awake() override;

    static void Fields(Engine::FieldTable<PrefabBinder>& f);

private:
    std::map<std::string, Engine::Ref<Engine::Object>, std::less<>> m_dic;
};
