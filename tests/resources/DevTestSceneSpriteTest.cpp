// The developer test scene puts the sprite it is given, by name alone, on its image at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/DevTestScene.h"
#include "engine/archive/Zip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "resources/AssetBundleMgr.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "support/HostFixture.h"
#include "support/SpriteFixtures.h"

namespace {

// The sprite fixtures (the atlas "Icons" with a 64x32 coin) shipped in the package; the scene has no
// server port, so it shows what it was given and connects nowhere.
class DevTestSceneSprite : public Testing::HostTest {
protected:
    void SetUp() override {
        Testing::HostTest::SetUp();
        Engine::Services::ResetForTests();
        Testing::ShipSpriteFixtures(PackageBundle("normal_cfg.bundle").parent_path());
    }
    void TearDown() override {
        player.reset();
        Engine::Settings::instance().Clear();
        Testing::HostTest::TearDown();
    }

    // The image "Icon" (white, as authored) and the scene naming it and the sprite.
    Engine::Image* Start(const std::string& sprite) {
        Engine::Image* image = Engine::GameObject::CreateWithRect("Icon")->AddComponent<Engine::Image>();
        auto* scene = Engine::GameObject::Create("DevTestScene")->AddComponent<DevTestScene>();
        scene->image = image;
        scene->sprite = sprite;
        Steps(1);
        return image;
    }
};

TEST_F(DevTestSceneSprite, TheNamedSpriteComesFromItsAtlasAndTheLineSaysSo) {
    Testing::LogCapture log;
    Engine::Image* image = Start("coin");
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite(), SpriteManager::instance().GetSprite("coin")) << "the atlas's own sprite";
    EXPECT_EQ(image->sprite()->rect().width, 64);
    EXPECT_EQ(image->sprite()->rect().height, 32);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log,
                             "DevTestScene: sprite \"coin\" on \"Icon\": 64x32 from its atlas"));
}

TEST_F(DevTestSceneSprite, ANameTheTableLacksLeavesTheImageEmptyAndIsLogged) {
    Testing::LogCapture log;
    Engine::Image* image = Start("nosuch");
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_TRUE(
        log.Contains(Engine::LogType::Error, "SpriteManager GetSprite Error, null == cfgItem, name: nosuch"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "DevTestScene: sprite \"nosuch\" on \"Icon\": not found"));
}

}  // namespace
