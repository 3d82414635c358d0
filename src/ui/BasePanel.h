#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "ui/PanelHooks.h"

// One screen of the game, on the object PanelMgr made for it under a layer. A native panel derives
// from this class and overrides the hooks; a panel whose behaviour lives elsewhere (a script's table)
// is a plain BasePanel given PanelHooks, which the default hooks call.
//
// The event registration brackets the visible time: RegistEvent runs after OnShow, UnRegistEvent after
// OnHide and before the object is deactivated.
class BasePanel : public Engine::Behaviour {
public:
    // 0 hidden, 1 shown.
    std::int32_t m_state = 0;
    Engine::Ref<Engine::GameObject> m_selfObj;
    Engine::Ref<Engine::Transform> m_selfTransform;

    // Replaces the hooks the default OnShow, RegistEvent, OnHide, UnRegistEvent and Update call (none:
    // they do nothing).
    void SetHooks(std::unique_ptr<PanelHooks> hooks);
    PanelHooks* hooks() const { return m_hooks.get(); }

    // Shows a hidden panel: activates it, then OnShow with its own transform, then RegistEvent. What a
    // hook throws reaches the caller, the state already changed.
    virtual void Show();
    virtual void OnShow(Engine::Transform* parent);
    virtual void RegistEvent();
    // Hides a shown panel: OnHide, UnRegistEvent, then deactivates it.
    virtual void Hide();
    virtual void OnHide();
    virtual void UnRegistEvent();

    void Awake() override;
    // The hooks' Update, every frame while the panel object is active.
    void Update() override;

protected:
    // Captured at wake; a panel made under an inactive layer has not woken when it is first shown.
    void Capture();

private:
    // Shared with each running hook, so hooks replaced from inside one of them outlive that call.
    std::shared_ptr<PanelHooks> m_hooks;
};
