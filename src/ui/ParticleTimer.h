#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"

// The lifetime of a cached effect: counts the seconds since its object was last activated and, once
// they reach the limit, or when the object is deactivated from elsewhere first, finishes: it calls
// its finish callback once (which hands the effect back to the cache), forgets the callback and
// deactivates the object.
class ParticleTimer : public Engine::Behaviour {
public:
    using FinishedCallback = std::function<void(std::int32_t id, ParticleTimer* timer)>;

    std::int32_t id() const { return m_id; }
    void SetId(std::int32_t id) { m_id = id; }
    float LimitTime() const { return m_time; }
    void SetLimitTime(float seconds) { m_time = seconds; }

    std::int32_t m_id = 0;
    float m_time = 0;
    float m_runTime = 0;
    bool isAlreadyCall = false;
    FinishedCallback onFinishedCallBack;

    // In templates: "id" and "LimitTime".
    static void Fields(Engine::FieldTable<ParticleTimer>& f) {
        f.Add("id", &ParticleTimer::SetId).Add("LimitTime", &ParticleTimer::SetLimitTime);
    }

    void Update() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Finish();
};
