#include "engine/render/FrameRenderer.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

FrameRenderer::FrameRenderer(int width, int height) : m_screen(RenderTexture::Create(width, height)) {}

void FrameRenderer::Resize(int width, int height) {
    if (width == m_screen->width() && height == m_screen->height()) return;
    m_screen = RenderTexture::Create(width, height);
}

void FrameRenderer::Render() {
    std::vector<RenderTexture*> targets;
    for (Camera* camera : Camera::allCameras()) {
        RenderTexture* target = camera->targetTexture() ? camera->targetTexture().get() : m_screen.get();
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
        Painter painter(*target);
        camera->Render(painter);
    }
    m_changed = m_screen->dirty().rects();
    m_screen->dirty().Clear();
    for (RenderTexture* t : targets)
        t->dirty().Clear();
}

}  // namespace Engine
