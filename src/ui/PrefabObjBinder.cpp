/*
 * Looks controls up by name in a dictionary copied from the authored list, which stays as it was.
 * The setters pass the typed result, null included, on to BinderSetters.
 */
#include "ui/PrefabObjBinder.h"

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/BinderSetters.h"

void PrefabObjBinder::Item::Fields(Engine::FieldTable<Item>& f) {
    f.Add("name", &Item::name).Add("obj", &Item::obj);
}

void PrefabObjBinder::Fields(Engine::FieldTable<PrefabObjBinder>& f) {
    f.Add("items", &PrefabObjBinder::items);
}

Engine::Object* PrefabObjBinder::GetObj(const std::string& name) {
    // Built only while empty, so items added or changed after the first successful build are not
    // seen. Assignment lets a later entry win: if "ok" is listed for A and then B, the lookup
    // gives B.
    if (m_itemsDic.empty()) {
        for (const Item& item : items)
            m_itemsDic[item.name] = item;
    }
    auto it = m_itemsDic.find(name);
    return it == m_itemsDic.end() ? nullptr : it->second.obj.get();
}

Engine::Button* PrefabObjBinder::SetBtnClick(const std::string& name, std::function<void()> cb) {
    return BinderSetters::SetBtnClick(GetObj<Engine::Button>(name), name, std::move(cb));
}

Engine::Text* PrefabObjBinder::SetText(const std::string& name, const std::string& text) {
    return BinderSetters::SetText(GetObj<Engine::Text>(name), name, text);
}

Engine::Toggle* PrefabObjBinder::SetToggle(const std::string& name, std::function<void(bool)> cb) {
    return BinderSetters::SetToggle(GetObj<Engine::Toggle>(name), name, std::move(cb));
}
