#include "ui/ParticleTimer.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

void ParticleTimer::OnEnable() {
    m_runTime = 0;
    isAlreadyCall = false;
}

void ParticleTimer::Update() {
    m_runTime += Engine::Time::deltaTime();
    if (m_runTime >= m_time) {
        // Far below zero, so it cannot reach the limit again before the next activation.
        m_runTime = -100000;
        Finish();
    }
}

void ParticleTimer::OnDisable() {
    Finish();
}

void ParticleTimer::Finish() {
    if (isAlreadyCall) return;
    isAlreadyCall = true;
    FinishedCallback callback = std::move(onFinishedCallBack);
    onFinishedCallBack = nullptr;
    if (callback) callback(m_id, this);
    gameObject()->SetActive(false);
}
