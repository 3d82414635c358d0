/*
 * Runs a panel's show and hide sequences and hands each step to the PanelHooks it was given, or
 * does nothing for that step without them. m_state guards both sequences, so a repeated Show or
 * Hide returns at once. Both capture the object and transform themselves, so neither depends on
 * Awake having run.
 */
#include "ui/BasePanel.h"

#include <utility>

void BasePanel::Awake() {
    Capture();
}

void BasePanel::Capture() {
    if (m_selfObj == nullptr) m_selfObj = gameObject();
    if (m_selfTransform == nullptr) m_selfTransform = transform();
}

void BasePanel::SetHooks(std::unique_ptr<PanelHooks> hooks) {
    m_hooks = std::move(hooks);
}

void BasePanel::Show() {
    if (m_state == 1) return;
    Capture();
    // Set before the hooks run, so a Show called from inside one of them does nothing.
    m_state = 1;
    m_selfObj->SetActive(true);
    OnShow(m_selfTransform.get());
    RegistEvent();
}

void BasePanel::OnShow(Engine::Transform* parent) {
    if (const auto hooks = m_hooks) hooks->OnShow(parent);
}

void BasePanel::RegistEvent() {
    if (const auto hooks = m_hooks) hooks->RegistEvent();
}

void BasePanel::Hide() {
    if (m_state == 0) return;
    Capture();
    OnHide();
    UnRegistEvent();
    m_selfObj->SetActive(false);
    m_state = 0;
}

void BasePanel::OnHide() {
    if (const auto hooks = m_hooks) hooks->OnHide();
}

void BasePanel::UnRegistEvent() {
    if (const auto hooks = m_hooks) hooks->UnRegistEvent();
}

void BasePanel::Update() {
    if (const auto hooks = m_hooks) hooks->Update();
}
