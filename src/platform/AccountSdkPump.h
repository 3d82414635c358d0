#pragma once

#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

// The frame hook of an account SDK: a behaviour on a scene object of the SDK's own, whose Update
// runs the SDK's per-frame work (its timers; its answers come through the main-thread queue). The SDK
// owns the object: Make creates it, Release unhooks and destroys it.
class AccountSdkPump : public Engine::Behaviour {
public:
    // A new root object `name` with a pump calling `onUpdate` every frame; null (with the error
    // logged) when there is no scene to put it in.
    static Engine::Ref<AccountSdkPump> Make(const std::string& name, std::function<void()> onUpdate);
    static void Release(Engine::Ref<AccountSdkPump>& pump);

    void Update() override;

private:
    std::function<void()> m_onUpdate;
};
