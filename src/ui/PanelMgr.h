#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "ui/BasePanel.h"

namespace Engine {
class Material;
class Slider;
}  // namespace Engine

// Where the game's screens are made, shown and hidden: each panel is a full-size object under one of
// the canvas layers (GlobalObjs), made on its first show and afterwards only shown and hidden. Beside
// that, the small interface services scripts use everywhere. Main thread only.
class PanelMgr {
public:
    static PanelMgr& instance();

    // Finds the canvas and the four layers of the scene (GlobalObjs).
    void Init();

    // A plain BasePanel whose behaviour comes from elsewhere (a script's table): for an id with no live
    // panel, an object named name() (none: "BasePanel") under parent, the panel on it handed to bind,
    // then shown. A later call for an id already shown or hidden shows that panel again and calls
    // neither.
    BasePanel* ShowPanel(std::int32_t panelId, const std::function<std::string()>& name,
                         const std::function<void(BasePanel&)>& bind, Engine::Transform* parent);
    // A native panel: a T on an object named after T.
    template <class T>
    T* ShowPanel(std::int32_t panelId, Engine::Transform* parent) {
        static_assert(std::is_base_of_v<BasePanel, T>, "panels derive from BasePanel");
        BasePanel* panel = Live(panelId);
        if (!panel) {
            Engine::GameObject* go = MakePanelObject(TypeName(typeid(T).name()), parent);
            panel = go->AddComponent<T>();
            m_panelMap[panelId] = panel;
        }
        panel->Show();
        return dynamic_cast<T*>(panel);
    }
    // Null for an id never shown, and for one whose object was destroyed elsewhere.
    BasePanel* GetPanelById(std::int32_t panelId) const;
    void HidePanel(std::int32_t panelId);
    // In the order of the ids.
    void HideAllPanels();

    // Clicks on obj call func (one action per object: a second call replaces the first).
    void AddClick(Engine::GameObject* obj, std::function<void()> func);
    // func becomes the slider's only value listener.
    void AddSliderMove(Engine::Slider* slider, std::function<void(float)> func);
    // A value from 0 to 1 over `time` seconds, linear: Vfunc(value) each step, Cfunc() once at the end.
    void Tween(float time, std::function<void(float)> Vfunc, std::function<void()> Cfunc);
    // Greys the images of obj and its active descendants with one shared material, or gives them back
    // the default one.
    void SetGray(Engine::GameObject* obj, bool isGray);
    void PlayVibrate();
    // The text of the text-mesh label on obj (none there: nothing happens).
    void setTMPText(Engine::GameObject* obj, const std::string& str);

    std::map<std::int32_t, Engine::Ref<BasePanel>> m_panelMap;
    std::shared_ptr<Engine::Material> grayMat;
    // Parked here by the hot-update panel between its Show and its Finish; never called from here.
    std::function<void()> m_cb;

    static void ResetForTests();

private:
    PanelMgr() = default;
    BasePanel* Live(std::int32_t panelId) const;
    static Engine::GameObject* MakePanelObject(std::string name, Engine::Transform* parent);
    // The class name of a mangled type name, without namespaces.
    static std::string TypeName(const char* mangled);
};
