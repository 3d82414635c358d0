/*
 * Exposes PrefabObjBinder and its name-and-object items to Lua. A script builds items, reads the
 * list or assigns a new one; changing an item it has read does not reach the binder until a list
 * holding it is assigned back.
 */
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/PrefabObjBinder.h"
#include "ui/lua/Register.h"

// As PrefabBinder: the items cross as copies (PrefabObjBinderItem values).
void Register_PrefabObjBinder(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    using Item = PrefabObjBinder::Item;
    b.Class<Item>("", "PrefabObjBinderItem")
        .Factory([](const std::string& name, Engine::Object* obj) {
            return Owned<Item>{new Item{name, Engine::Ref<Engine::Object>(obj)}};
        })
        .Property("name", &Item::name, &Item::name)
        .Property("obj", &Item::obj, &Item::obj);
    b.Class<PrefabObjBinder>("", "PrefabObjBinder")
        .Base<Engine::Behaviour>()
        .Method("GetObj", [](PrefabObjBinder& self, const std::string& name) { return self.GetObj(name); })
        .Method("SetBtnClick", &PrefabObjBinder::SetBtnClick)
        .Method("SetText", &PrefabObjBinder::SetText)
        .Method("SetToggle", &PrefabObjBinder::SetToggle)
        .Property(
            "items",
            [](const PrefabObjBinder& self) {
                // Each element is a copy allocated on its own, so replacing items later leaves the
                // values a script already holds intact.
                std::vector<Owned<Item>> out;
                for (const Item& item : self.items)
                    out.push_back(Owned<Item>{new Item(item)});
                return out;
            },
            // The lookup by name is rebuilt from the new list on the next GetObj.
            [](PrefabObjBinder& self, std::vector<Item> items) {
                self.items = std::move(items);
                // m_itemsDic is derived from items; left filled, it would go on answering with the
                // objects of the replaced list.
                self.m_itemsDic.clear();
            });
}
