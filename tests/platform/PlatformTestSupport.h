#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/ui/Ui.h"
#include "platform/PelionSDK.h"
#include "support/PlayerFixture.h"

namespace Testing {

// A scene with a sign-in button "SdkBtn" and a PelionSDK on "Pelion" bound to it.
constexpr const char* kPelionScene = R"({ "name": "Scene", "children": [
  { "name": "SdkBtn", "rect": { "sizeDelta": [200, 60] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
  { "name": "Pelion", "components": [ { "type": "PelionSDK", "sdkBtn": "SdkBtn" } ] } ] })";

class PelionTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Ui::RegisterComponents();
        PelionSDK::RegisterComponents();
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        player.reset();
        Engine::PlayerPrefs::Close();
        Engine::Settings::instance().Clear();
    }

    // Builds the scene: the component wakes at once.
    void BuildScene() {
        auto t = Engine::Template::Parse(kPelionScene, "PelionScene.prefab");
        root = t->Instantiate();
        ASSERT_NE(root, nullptr);
        pelion = root->transform()->Find("Pelion")->gameObject()->GetComponent<PelionSDK>();
        button = root->transform()->Find("SdkBtn")->gameObject();
        ASSERT_NE(pelion.get(), nullptr);
    }

    // A new run of the game over the same package and data folder.
    void Restart() {
        player.reset();
        StartPlayer();
        BuildScene();
    }

    // Frames until `done` holds, for answers that come from another thread (a server); fails the
    // test after `seconds` of real time. Each frame is 1/30 s of game time.
    bool StepUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            player->Step(1.0f / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The engine log's info lines, in order.
    static std::vector<std::string> InfoLines(const LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == Engine::LogType::Log) out.push_back(e.text);
        }
        return out;
    }

    Engine::GameObject* root = nullptr;
    Engine::Ref<PelionSDK> pelion;
    Engine::Ref<Engine::GameObject> button;
};

}  // namespace Testing
