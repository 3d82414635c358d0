/*
 * Produces one frame: it marks the pixels particles touch, lets each camera paint its target,
 * draws that camera's particles on top, then collects the dirty rectangles. Invalidation has to
 * come first because a Painter works from the target's dirty region. Dirty regions are cleared
 * after the last camera, since several cameras may share a target.
 */
#include "engine/render/FrameRenderer.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/render/ParticleSystem.h"

namespace Engine {

FrameRenderer::FrameRenderer(int width, int height) : m_screen(RenderTexture::Create(width, height)) {}

void FrameRenderer::Resize(int width, int height) {
    // An unchanged size keeps the frame and its pixels. Otherwise the texture object is replaced,
    // so don't hold a reference from screen() across this call.
    if (width == m_screen->width() && height == m_screen->height()) return;
    m_screen = RenderTexture::Create(width, height);
}

void FrameRenderer::Render() {
    const std::vector<Camera*> cameras = Camera::allCameras();
    const auto targetOf = [&](const Camera* camera) -> RenderTexture* {
        return camera->targetTexture() ? camera->targetTexture().get() : m_screen.get();
    };

    // Particles mark their pixels before any camera paints, so the cameras below repaint the place
    // they leave as well as the one they go to.
    Camera* screenCamera = nullptr;
    for (Camera* camera : cameras) {
        // The last camera without a target texture wins and takes the systems that name no camera.
        if (!camera->targetTexture()) screenCamera = camera;
    }
    std::vector<std::pair<ParticleSystem*, Camera*>> particles;
    for (ParticleSystem* system : ParticleSystem::allSystems()) {
        Camera* camera = system->targetCamera().get();
        if (!camera) camera = screenCamera;
        // A system whose camera is not rendering this frame is told so with null and is not drawn.
        if (camera && std::find(cameras.begin(), cameras.end(), camera) == cameras.end()) camera = nullptr;
        system->InvalidateFor(camera ? targetOf(camera) : nullptr);
        if (camera) particles.emplace_back(system, camera);
    }
    for (const ParticleSystem::Leftover& left : ParticleSystem::TakeLeftovers()) {
        if (left.targetId == m_screen->id()) {
            m_screen->Invalidate(left.rect);
            continue;
        }
        // Cameras sharing a target share its texture, so the first match is enough. A leftover
        // whose target is not found is dropped.
        for (Camera* camera : cameras) {
            if (targetOf(camera)->id() == left.targetId) {
                targetOf(camera)->Invalidate(left.rect);
                break;
            }
        }
    }

    std::vector<RenderTexture*> targets;
    for (Camera* camera : cameras) {
        RenderTexture* target = targetOf(camera);
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
        {
            Painter painter(*target);
            camera->Render(painter);
        }
        bool any = false;
        for (const auto& [system, owner] : particles)
            any = any || owner == camera;
        if (!any) continue;
        // What the camera's callbacks invalidated while drawing is dirty too by now.
        Painter painter(*target);
        for (const auto& [system, owner] : particles) {
            if (owner != camera) continue;
            // One failing system is logged and the rest still draw.
            try {
                system->Draw(painter);
            } catch (...) {
                Debug::LogException(std::current_exception(), system);
            }
        }
    }
    // Copied out before the clear below empties the region.
    m_changed = m_screen->dirty().rects();
    m_screen->dirty().Clear();
    for (RenderTexture* t : targets)
        t->dirty().Clear();
}

}  // namespace Engine
