#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Object.h"

namespace Engine {
class Button;
class Text;
class Toggle;
}  // namespace Engine

// A binder that keeps its authored list and builds its dictionary on the first lookup. A name
// authored twice finds the later entry.
class PrefabObjBinder : public Engine::Behaviour {
public:
    struct Item {
        std::string name;
        Engine::Ref<Engine::Object> obj;
        static void Fields(Engine::FieldTable<Item>& f);
    };

    std::vector<Item> items;
    std::map<std::string, Item, std::less<>> m_itemsDic;

    // Null when the name is not bound.
    Engine::Object* GetObj(const std::string& name);
    // Null, without a word, when not bound or of another type.
    template <class T>
    T* GetObj(const std::string& name) {
        return dynamic_cast<T*>(GetObj(name));
    }

    Engine::Button* SetBtnClick(const std::string& name, std::function<void()> cb);
    Engine::Text* SetText(const std::string& name, const std::string& text);
    Engine::Toggle* SetToggle(const std::string& name, std::function<void(bool)> cb);

    static void Fields(Engine::FieldTable<PrefabObjBinder>& f);
};
