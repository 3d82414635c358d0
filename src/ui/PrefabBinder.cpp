/*
 * Turns the authored items into a dictionary in Awake and answers lookups from it; before that,
 * names are not found. The setters do a typed lookup and hand the result, null or not, to
 * BinderSetters together with the name.
 */
#include "ui/PrefabBinder.h"

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/BinderSetters.h"

void PrefabBinder::Item::Fields(Engine::FieldTable<Item>& f) {
    f.Add("name", &Item::name).Add("obj", &Item::obj);
}

void PrefabBinder::Fields(Engine::FieldTable<PrefabBinder>& f) {
    f.Add<std::vector<Item>>("items",
                             [](PrefabBinder& b, std::vector<Item> items) { b.items = std::move(items); });
}

void PrefabBinder::Awake() {
    if (!items) return;
    for (const Item& item : *items) {
        // A name bound twice is the layout's error: what follows it is not bound.
        if (!m_dic.emplace(item.name, item.obj).second) {
            // emplace keeps the first entry: with a, b, a, c only a and b can be found, and the
            // return leaves the item list in place.
            Engine::Debug::LogError("PrefabBinder: the name \"" + item.name + "\" is bound twice in " +
                                    gameObject()->name() + "; the items after it are not bound");
            return;
        }
    }
    items.reset();
}

Engine::Object* PrefabBinder::GetObj(const std::string& name) const {
    if (name.empty()) return nullptr;
    // A bound name can still give null, when its object has been destroyed since.
    auto it = m_dic.find(name);
    return it == m_dic.end() ? nullptr : it->second.get();
}

Engine::Button* PrefabBinder::SetBtnClick(const std::string& name, std::function<void()> cb) {
    return BinderSetters::SetBtnClick(GetObj<Engine::Button>(name), name, std::move(cb));
}

Engine::Text* PrefabBinder::SetText(const std::string& name, const std::string& text) {
    return BinderSetters::SetText(GetObj<Engine::Text>(name), name, text);
}

Engine::Toggle* PrefabBinder::SetToggle(const std::string& name, std::function<void(bool)> cb) {
    return BinderSetters::SetToggle(GetObj<Engine::Toggle>(name), name, std::move(cb));
}
