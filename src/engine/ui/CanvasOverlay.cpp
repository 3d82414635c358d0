#include "engine/ui/CanvasOverlay.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/ui/Canvas.h"

namespace Engine {

namespace {
Ref<CanvasOverlay>& Current() {
    static Ref<CanvasOverlay> overlay;
    return overlay;
}
}  // namespace

CanvasOverlay* CanvasOverlay::Ensure() {
    if (CanvasOverlay* o = Current().get()) return o;
    GameObject* go = GameObject::Create("UI Overlay");
    Current() = go->AddComponent<CanvasOverlay>();
    return Current().get();
}

void CanvasOverlay::Awake() {
    Camera* camera = gameObject()->AddComponent<Camera>();
    camera->SetClearFlags(CameraClearFlags::Nothing);
    camera->SetDepth(kDepth);
    camera->AddRenderCallback([](Painter& painter) {
        Canvas::UpdateCanvases();
        // The pass above may have found changes after the cameras below drew; a fresh painter sees
        // the target's dirty region as it is now.
        Painter fresh(painter.target());
        // With no camera below drawing into the frame, nothing else clears what is repainted.
        const auto cameras = Camera::allCameras();
        const bool alone = std::none_of(cameras.begin(), cameras.end(), [&](Camera* c) {
            return c->depth() < kDepth &&
                   (c->targetTexture() ? c->targetTexture().get() : nullptr) == nullptr;
        });
        if (alone) fresh.Clear(Color::clear());
        for (Canvas* canvas : Canvas::allCanvases()) {
            if (canvas->m_attached == nullptr) canvas->Draw(fresh);
        }
    });
}

void CanvasOverlay::LateUpdate() {
    Canvas::UpdateCanvases();
}

}  // namespace Engine
