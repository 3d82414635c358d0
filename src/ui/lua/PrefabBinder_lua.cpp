#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/PrefabBinder.h"
#include "ui/lua/Register.h"

// The bound items cross as copies: a script reads the list, or assigns a whole new one, made of
// PrefabBinderItem.New(name, obj) values.
void Register_PrefabBinder(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    using Item = PrefabBinder::Item;
    b.Class<Item>("", "PrefabBinderItem")
        .Factory([](const std::string& name, Engine::Object* obj) {
            return Owned<Item>{new Item{name, Engine::Ref<Engine::Object>(obj)}};
        })
        .Args({"name", "obj"})
        .Property("name", &Item::name, &Item::name)
        .Property("obj", &Item::obj, &Item::obj);
    b.Class<PrefabBinder>("", "PrefabBinder")
        .Doc("The named objects of a layout, bound once: a script reaches them by name.")
        .Base<Engine::Behaviour>()
        .Method("GetObj", [](const PrefabBinder& self, const std::string& name) { return self.GetObj(name); })
        .Args({"name"})
        .Doc("The object bound under that name, or nil.")
        .Method("SetBtnClick", &PrefabBinder::SetBtnClick)
        .Args({"name", "cb"})
        .Method("SetText", &PrefabBinder::SetText)
        .Args({"name", "text"})
        .Method("SetToggle", &PrefabBinder::SetToggle)
        .Args({"name", "cb"})
        .Property(
            "items",
            [](const PrefabBinder& self) {
                std::vector<Owned<Item>> out;
                if (self.items)
                    for (const Item& item : *self.items)
                        out.push_back(Owned<Item>{new Item(item)});
                return out;
            },
            // Assigned items are bound at once, the way the layout's list is bound at wake-up.
            [](PrefabBinder& self, std::optional<std::vector<Item>> items) {
                self.items = std::move(items);
                self.Awake();
            });
}
