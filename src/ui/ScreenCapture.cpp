#include "ui/ScreenCapture.h"

#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Services.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Canvas.h"
#include "runtime/GameLogger.h"

void ScreenCapture::Init() {
    [[maybe_unused]] static const bool kept =
        Engine::Services::Keep(&s_camList, "ScreenCapture", &ScreenCapture::ResetForTests);
    for (const std::string_view name : s_camNameList) {
        Engine::GameObject* go = Engine::GameObject::Find(name);
        Engine::Camera* camera = go ? go->GetComponent<Engine::Camera>() : nullptr;
        if (!camera) {
            GameLogger::LogError("Camera does not exist, name: " + std::string(name));
            continue;
        }
        s_camList.emplace_back(camera);
    }
}

std::shared_ptr<Engine::Texture2D> ScreenCapture::StartScreenCapture() {
    const int width = Engine::Screen::width(), height = Engine::Screen::height();
    // A 2D frame keeps no depth, so the target is colour alone.
    std::shared_ptr<Engine::RenderTexture> target = Engine::RenderTexture::Create(width, height);

    // Whatever happens while the cameras draw, each goes back to the target it had.
    struct Restore {
        std::vector<std::pair<Engine::Ref<Engine::Camera>, std::shared_ptr<Engine::RenderTexture>>> cameras;
        ~Restore() {
            // Backwards: a camera listed twice first went back to the capture's own target.
            for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
                auto& [camera, previous] = *it;
                Engine::Camera* c = camera.get();
                if (!c) continue;
                c->SetTargetTexture(previous);
                // Interface canvases drawn in the capture took their changes as painted; the target
                // they really show in must be painted afresh.
                if (previous) {
                    previous->InvalidateAll();
                } else if (Engine::FrameRenderer* frame = Engine::Canvas::frame()) {
                    frame->screen().InvalidateAll();
                }
            }
        }
    } restore;

    for (const Engine::Ref<Engine::Camera>& ref : s_camList) {
        Engine::Camera* camera = ref.get();
        if (!camera) continue;  // destroyed since Init
        restore.cameras.emplace_back(camera, camera->targetTexture());
        camera->SetTargetTexture(target);
        // The target is new, so wholly dirty until the end: every camera paints all of it.
        Engine::Painter painter(*target);
        camera->Render(painter);
    }

    auto image = std::make_shared<Engine::Texture2D>(width, height);
    image->SetName("ScreenCapture");
    // An RGB picture of the screen: each pixel its colour over black, opaque.
    image->CopyFrom(*target, {0, 0, width, height}, 0, 0, Engine::Texture2D::CopyAlpha::Opaque);
    return image;
}

void ScreenCapture::ResetForTests() {
    s_camList.clear();
}
