#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiAssets.h"
#include "support/ExpectedPicture.h"
#include "support/PlayerFixture.h"

namespace UiTesting {

// A player whose frames end by drawing into a small screen, with one overlay canvas at 1:1.
class UiTest : public Testing::PlayerTest {
protected:
    static constexpr int kWidth = 200, kHeight = 100;

    void SetUp() override {
        PlayerTest::SetUp();
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
        canvasObject = Engine::GameObject::CreateWithRect("Canvas");
        canvas = canvasObject->AddComponent<Engine::Canvas>();
    }
    void TearDown() override {
        player.reset();
        Engine::Canvas::SetFrame(nullptr);
        Engine::UiAssets::Clear();
        Engine::Input::Reset();
    }

    // A child rectangle with centred anchors at a position (its centre, from the canvas centre).
    static Engine::RectTransform* Rect(const std::string& name, Engine::Transform* parent, Engine::Vector2 at,
                                       Engine::Vector2 size) {
        Engine::GameObject* go = Engine::GameObject::CreateWithRect(name);
        go->transform()->SetParent(parent, false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(at);
        return rt;
    }
    Engine::Transform* root() const { return canvasObject->transform(); }

    // Screen positions are y up from the bottom left.
    void Click(Engine::Vector2 at) {
        Engine::Input::SetPointerPosition(at);
        Engine::Input::PressButton(0);
        player->Step(1.0f / 30);
        Engine::Input::ReleaseButton(0);
        player->Step(1.0f / 30);
    }
    void MoveTo(Engine::Vector2 at) {
        Engine::Input::SetPointerPosition(at);
        player->Step(1.0f / 30);
    }

    std::unique_ptr<Engine::FrameRenderer> frame;
    Engine::GameObject* canvasObject = nullptr;
    Engine::Canvas* canvas = nullptr;
};

// A screen of images and text compared with an expected picture. With HOLLIN_UPDATE_FIXTURES set the
// picture is written instead (look at it before committing it).
inline void ExpectScreen(const Engine::FrameRenderer& frame, const std::string& name) {
    const std::string path = std::string(HOLLIN_UI_FIXTURES) + "/" + name;
    const Engine::Texture2D& got = frame.screen();
    if (std::getenv("HOLLIN_UPDATE_FIXTURES")) {
        const auto png = got.EncodePNG();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        GTEST_SKIP() << "wrote " << path;
    }
    Testing::ExpectLikePicture(got, path, 200);
}

}  // namespace UiTesting
