/*
 * Gives each test a bare interface scene that is really drawn. SetUp registers the component
 * types, ties one frame to both the canvas and the player's renderer, builds the canvas with its
 * layers and then runs PanelMgr's Init. Tests place images with Box and send pointer input with
 * Click, which steps the player once for the press and once for the release.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Services.h"
#include "engine/render/FrameRenderer.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Ui.h"
#include "support/PlayerFixture.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/UiComponents.h"

namespace PanelTesting {

// A first scene's interface at 200×100 (the canvas and its four layers, an event system) and a drawn
// frame so pointers hit what is shown.
class PanelTest : public Testing::PlayerTest {
protected:
    static constexpr int kWidth = 200, kHeight = 100;

    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        Engine::GameObject* canvas = Engine::GameObject::CreateWithRect("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        for (const char* name : {"BgPanel", "GamePanel", "WindowPanel", "TopPanel"}) {
            Engine::GameObject* layer = Engine::GameObject::CreateWithRect(name);
            layer->transform()->SetParent(canvas->transform(), false);
            auto* rect = static_cast<Engine::RectTransform*>(layer->transform());
            // Anchors at opposite corners with no size delta stretch the layer over its parent, so
            // all four layers share the screen centre (100, 50).
            rect->SetAnchorMin({0, 0});
            rect->SetAnchorMax({1, 1});
            rect->SetSizeDelta({0, 0});
        }
        // Comes last, as Init looks up the canvas and layers built above.
        PanelMgr::instance().Init();
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        // The renderer lambda uses frame, which as a member of this class would be destroyed
        // before the base's player, so the player is dropped here first.
        player.reset();
        Engine::Canvas::SetFrame(nullptr);
        Engine::Input::Reset();
    }

    // An image of a colour at a place of a layer (centre from the layer's centre, y up).
    static Engine::GameObject* Box(const std::string& name, Engine::Transform* parent, Engine::Vector2 at,
                                   Engine::Vector2 size, Engine::Color color = Engine::Color::white()) {
        Engine::GameObject* go = Engine::GameObject::CreateWithRect(name);
        go->transform()->SetParent(parent, false);
        auto* rect = static_cast<Engine::RectTransform*>(go->transform());
        rect->SetSizeDelta(size);
        // With {50, 0} and a size of 20×20 the box covers x 140 to 160 and y 40 to 60.
        rect->SetAnchoredPosition(at);
        go->AddComponent<Engine::Image>()->SetColor(color);
        return go;
    }

    // Screen positions are y up from the bottom left.
    void Click(Engine::Vector2 at) {
        Engine::Input::SetPointerPosition(at);
        Engine::Input::PressButton(0);
        player->Step(1.0f / 30);
        Engine::Input::ReleaseButton(0);
        player->Step(1.0f / 30);
    }

    std::unique_ptr<Engine::FrameRenderer> frame;
};

}  // namespace PanelTesting
