/*
 * Showing, hiding and lookup all go through one map from panel id to handle, and Live reads a
 * destroyed panel as one that was never made. Init must run before callers take a parent from
 * GlobalObjs, whose layers are empty until then. The remaining methods work on objects or
 * callbacks passed in and do not touch the panel map; of these, only SetGray keeps state, its
 * shared material.
 */
#include "ui/PanelMgr.h"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/core/Handheld.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Services.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextMeshLabel.h"
#include "ui/EventListen.h"
#include "ui/GlobalObjs.h"

PanelMgr& PanelMgr::instance() {
    return Engine::Services::Get<PanelMgr>([] { return new PanelMgr(); }, &PanelMgr::ResetForTests,
                                           Engine::Services::Lifetime::Kept);
}

void PanelMgr::ResetForTests() {
    PanelMgr& m = instance();
    m.m_panelMap.clear();
    m.grayMat.reset();
    m.m_cb = nullptr;
}

void PanelMgr::Init() {
    GlobalObjs::Find();
}

// The entry of a destroyed panel stays in the map but reads as null, so the next ShowPanel for
// that id builds a new panel and overwrites it.
BasePanel* PanelMgr::Live(std::int32_t panelId) const {
    auto it = m_panelMap.find(panelId);
    return it == m_panelMap.end() ? nullptr : it->second.get();
}

BasePanel* PanelMgr::GetPanelById(std::int32_t panelId) const {
    return Live(panelId);
}

Engine::GameObject* PanelMgr::MakePanelObject(std::string name, Engine::Transform* parent) {
    Engine::GameObject* go = Engine::GameObject::CreateWithRect(std::move(name));
    go->transform()->SetParent(parent, false);
    auto* rect = static_cast<Engine::RectTransform*>(go->transform());
    // Anchors on the parent's opposite corners with zero offsets make the panel fill its parent:
    // under a 1920 by 1080 layer it is 1920 by 1080.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    return go;
}

// "N4Game9ShopPanelE" demangles to "Game::ShopPanel" and is cut to "ShopPanel". The demangler
// allocates its result with malloc, hence the free; on failure the mangled text is used.
std::string PanelMgr::TypeName(const char* mangled) {
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

BasePanel* PanelMgr::ShowPanel(std::int32_t panelId, const std::function<std::string()>& name,
                               const std::function<void(BasePanel&)>& bind, Engine::Transform* parent) {
    BasePanel* panel = Live(panelId);
    if (!panel) {
        Engine::GameObject* go = MakePanelObject(name ? name() : std::string("BasePanel"), parent);
        panel = go->AddComponent<BasePanel>();
        // Binding comes before Show so that the first show already runs the bound behaviour.
        if (bind) bind(*panel);
        // Stored before Show, so a show hook that looks up this id finds the panel instead of
        // making a second one.
        m_panelMap[panelId] = panel;
    }
    panel->Show();
    return panel;
}

void PanelMgr::HidePanel(std::int32_t panelId) {
    if (BasePanel* panel = Live(panelId)) panel->Hide();
}

void PanelMgr::HideAllPanels() {
    // A hide hook may show or hide other panels: walk a copy.
    const auto panels = m_panelMap;
    for (const auto& [id, panel] : panels) {
        // Read the handle again at each step, as an earlier panel's hook may have destroyed this
        // one.
        if (BasePanel* live = panel.get()) live->Hide();
    }
}

void PanelMgr::AddClick(Engine::GameObject* obj, std::function<void()> func) {
    if (!obj) return;
    EventListen* listen = obj->GetComponent<EventListen>();
    if (!listen) listen = obj->AddComponent<EventListen>();
    listen->click = std::move(func);
}

void PanelMgr::AddSliderMove(Engine::Slider* slider, std::function<void(float)> func) {
    if (!slider) return;
    slider->onValueChanged().Clear();
    slider->onValueChanged().Add([func = std::move(func)](float value) {
        if (func) func(value);
    });
}

void PanelMgr::Tween(float time, std::function<void(float)> Vfunc, std::function<void()> Cfunc) {
    // The tween outlives this call, so its getter and setter share the value on the heap. With a
    // time of 2, Vfunc gets about 0.5 after one second.
    auto value = std::make_shared<float>(0.0f);
    Engine::Tweens::To([value] { return *value; },
                       [value, Vfunc = std::move(Vfunc)](float v) {
                           *value = v;
                           if (Vfunc) Vfunc(v);
                       },
                       1.0f, time)
        ->SetEase(Engine::Ease::Linear)
        ->OnComplete([Cfunc = std::move(Cfunc)] {
            if (Cfunc) Cfunc();
        });
}

void PanelMgr::SetGray(Engine::GameObject* obj, bool isGray) {
    if (!grayMat) grayMat = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Gray"));
    if (!obj) return;
    // Inactive descendants are skipped and keep the material they have, whether greying or
    // restoring.
    for (Engine::Image* image : obj->GetComponentsInChildren<Engine::Image>(false))
        image->SetMaterial(isGray ? grayMat : nullptr);
}

void PanelMgr::PlayVibrate() {
    Engine::Handheld::Vibrate();
}

void PanelMgr::setTMPText(Engine::GameObject* obj, const std::string& str) {
    if (!obj) return;
    if (auto* label = obj->GetComponent<Engine::TextMeshLabel>()) label->SetText(str);
}
