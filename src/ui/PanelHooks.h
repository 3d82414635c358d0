#pragma once

namespace Engine {
class Transform;
}  // namespace Engine

// The behaviour a panel takes from elsewhere (a script's table, say) instead of a subclass: BasePanel's
// default hooks call these. Each does nothing unless overridden; what one throws reaches whoever showed,
// hid or updated the panel.
class PanelHooks {
public:
    virtual ~PanelHooks() = default;

    virtual void OnShow(Engine::Transform* parent) { (void)parent; }
    virtual void RegistEvent() {}
    virtual void OnHide() {}
    virtual void UnRegistEvent() {}
    virtual void Update() {}
};
