/*
 * Keeps one program-wide list of the enabled cameras, hands out a sorted copy of it for drawing,
 * and runs a camera's callbacks over a painter. The list holds plain pointers that OnEnable adds
 * and OnDisable removes, so a camera has to be disabled before it is destroyed.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/render/Painter.h"
#include "engine/render/ParticleSystem.h"

namespace Engine {

namespace {

std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}

std::uint64_t& EnableCounter() {
    static std::uint64_t counter = 0;
    return counter;
}

}  // namespace

ListenerId Camera::AddRenderCallback(RenderCallback callback) {
    // Ids start at 1 and are not reused after a removal, so an old id cannot hit a newer callback.
    m_callbacks.emplace_back(++m_lastId, std::move(callback));
    return m_lastId;
}

void Camera::RemoveRenderCallback(ListenerId id) {
    std::erase_if(m_callbacks, [id](const auto& c) { return c.first == id; });
}

void Camera::OnEnable() {
    // Enabling again takes a new number, which moves the camera behind others of equal depth.
    m_enableOrder = ++EnableCounter();
    auto& list = Enabled();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::OnDisable() {
    std::erase(Enabled(), this);
}

std::vector<Camera*> Camera::allCameras() {
    // Sorting a copy leaves the shared list alone, so cameras may be switched on or off while a
    // caller walks the result.
    std::vector<Camera*> out = Enabled();
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->m_depth != b->m_depth) return a->m_depth < b->m_depth;
        return a->m_enableOrder < b->m_enableOrder;
    });
    return out;
}

void Camera::Render(Painter& painter) {
    if (m_clearFlags == CameraClearFlags::SolidColor) painter.Clear(m_background);
    // A callback may remove itself or add others; this frame runs the ones there when it began.
    const auto callbacks = m_callbacks;
    for (const auto& [id, cb] : callbacks) {
        try {
            if (cb) cb(painter);
        } catch (...) {
            Debug::LogException(std::current_exception(), this);
        }
    }
}

void Camera::RegisterComponents() {
    RegisterComponent<Camera>("Camera");
    RegisterComponent<ParticleSystem>("ParticleSystem");
}

}  // namespace Engine
