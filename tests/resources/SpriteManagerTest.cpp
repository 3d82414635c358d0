/*
 * Checks the way from a sprite name to a picture on an interface component. The name selects a row
 * of the sprite table, the row's resId leads through ResourceManager to an atlas description in
 * ui.bundle, and the atlas supplies the sprite. Ship writes the bundles and then loads the
 * resource table and the sprite table. The tests set sprites on an Image, Button or RawImage, or
 * through UIResMgr, and compare the textures, the pixels and the logged errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "resources/AssetBundleMgr.h"
#include "resources/SpriteManager.h"
#include "resources/UIResMgr.h"
#include "resources/registry/ResourceManager.h"
#include "support/HostFixture.h"
#include "support/SpriteFixtures.h"

namespace {

using ::testing::ElementsAre;

using Testing::SpriteFixture;

// The fixture: the atlas "Icons" (coin 64x32, gem 16x16, heart 8x8) as resource 100, its sprite
// table, and a few rows that lead nowhere.
class SpriteManagerTest : public Testing::HostTest {
protected:
    void SetUp() override {
        Testing::HostTest::SetUp();
        Engine::Debug::SetConsoleOutput(false);
        // The fixture holds the manager made with it: a fresh table for it, the atlas loader taught anew.
        ResourceManager::instance().ResetForTests();
        mgr.ResetForTests();
    }
    void TearDown() override {
        Engine::Debug::SetConsoleOutput(true);
        Testing::HostTest::TearDown();
    }

    void Put(const std::string& bundle, const std::map<std::string, std::string>& assets) {
        Testing::WriteAssetBundle(PackageBundle(bundle), assets);
    }

    // Ships the configuration and the interface bundle, then loads the resource and sprite tables.
    void Ship(std::map<std::string, std::string> extraAtlases = {}, const std::string& extraRows = "",
              const std::string& extraResources = "") {
        // Extra rows go in just before the last closing tag, which keeps the XML well formed. A
        // fixture without that tag would make insert throw, as rfind would return npos.
        std::string sprites = SpriteFixture("sprite2atlas.bytes.xml");
        sprites.insert(sprites.rfind("</root>"), extraRows);
        std::string resources = SpriteFixture("resources.xml");
        resources.insert(resources.rfind("</root>"), extraResources);
        Put("normal_cfg.bundle",
            {{"Config/resources.xml", resources}, {"Config/sprite2atlas.bytes.xml", sprites}});
        std::map<std::string, std::string> ui = {{"UI/Atlas/Icons.json", SpriteFixture("Icons.json")},
                                                 {"UI/Atlas/Icons.png", SpriteFixture("Icons.png")}};
        // merge keeps entries that already exist, so an extra atlas can be added but cannot
        // replace the Icons files. It also moves nodes out of its argument, which is why the map
        // is taken by value.
        ui.merge(extraAtlases);
        Put("ui.bundle", ui);
        // Both tables are read from normal_cfg.bundle, so the preload comes first.
        AssetBundleMgr::instance().PreloadAssetBundles();
        ResourceManager::instance().Init();
        mgr.Init();
    }

    // Returns the error texts in logging order; messages of other types are left out.
    static std::vector<std::string> Errors(const Testing::LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == Engine::LogType::Error) out.push_back(e.text);
        }
        return out;
    }

    // The pixels of a sprite's rectangle, straight RGBA.
    static std::vector<Engine::Color32> Pixels(const Engine::Texture2D& t, int x, int y, int w, int h) {
        // Goes row by row and gives w * h entries without their positions, so equal pictures
        // compare equal even when they lie at different places in their textures.
        std::vector<Engine::Color32> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out.push_back(t.GetPixel(x + i, y + j));
        return out;
    }
    // Reads from the atlas page at the sprite's own offset, so the sprite must have a texture. The
    // rectangle's values are cut to whole pixels.
    static std::vector<Engine::Color32> Pixels(const Engine::Sprite& s) {
        const Engine::Rect& r = s.rect();
        return Pixels(*s.texture(), int(r.x), int(r.y), int(r.width), int(r.height));
    }

    template <class T>
    static T* Make(const char* name) {
        return Engine::GameObject::CreateWithRect(name)->AddComponent<T>();
    }

    SpriteManager& mgr = SpriteManager::instance();
};

TEST_F(SpriteManagerTest, ANamedSpriteShowsOnTheImageAndItsAtlasLoadsOnce) {
    Testing::LogCapture log;
    Ship();
    auto* coin = Make<Engine::Image>("Coin");
    auto* gem = Make<Engine::Image>("Gem");
    mgr.SetSprite(coin, "coin");
    mgr.SetSprite(gem, "gem");
    EXPECT_THAT(Errors(log), ElementsAre());

    ASSERT_NE(coin->sprite(), nullptr);
    ASSERT_NE(gem->sprite(), nullptr);
    EXPECT_EQ(coin->sprite()->name(), "coin");
    EXPECT_EQ(coin->sprite()->rect().width, 64);
    EXPECT_EQ(coin->sprite()->rect().height, 32);
    // One atlas for both: the page is the same texture, made once.
    EXPECT_EQ(coin->sprite()->texture(), gem->sprite()->texture());
    EXPECT_EQ(mgr.GetSprite("heart")->texture(), coin->sprite()->texture());
    // Each comparison adds 0 or 1. Three sprites are fetched from the atlas above, yet its bundle
    // may be opened only once.
    int opened = 0;
    for (const auto& e : log.entries())
        opened += e.text == "LoadAssetBundle Ok, abName: ui.bundle";
    EXPECT_EQ(opened, 1);

    // The sprite is the fixture's own picture, cut where the description says.
    const std::string png = SpriteFixture("Icons.png");
    // The PNG is decoded a second time, apart from the atlas, to have an independent picture to
    // compare with.
    const auto page = Engine::Texture2D::LoadPNG(std::vector<std::uint8_t>(png.begin(), png.end()));
    const Engine::Rect& r = coin->sprite()->rect();
    EXPECT_EQ(Pixels(*coin->sprite()), Pixels(*page, int(r.x), int(r.y), 64, 32));
    // The coin is 64x32, so an offset of (32, 16) is its centre, which is opaque, while the corner
    // pixel is fully transparent.
    EXPECT_EQ(coin->sprite()->texture()->GetPixel(int(r.x) + 32, int(r.y) + 16).a, 255);  // the disc
    EXPECT_EQ(coin->sprite()->texture()->GetPixel(int(r.x), int(r.y)).a, 0);              // its corner
}

TEST_F(SpriteManagerTest, WhatFindsNoSpriteIsLoggedAndClearsTheImage) {
    // Row "lost" points to resource 77, which the resource table lacks. The failure shows at each
    // level in turn: the id lookup, Instantiate with an empty uri, and then the sprite manager
    // with its null atlas.
    Ship({}, R"(<item name="lost" resId="77"/>)");
    auto* image = Make<Engine::Image>("Image");
    struct Case {
        const char* name;
        std::vector<std::string> errors;
    } cases[] = {
        {"nope", {"SpriteManager GetSprite Error, null == cfgItem, name: nope"}},
        {"lost",
         {"getResourceItem error, not contain id: 77",
          "Instantiate Error, uri:", "SpriteManager GetSprite Error, null == atlas, name: lost"}},
        // In the table, but its atlas has no such sprite: the atlas's own answer, without a word.
        {"ghost", {}},
    };
    for (const Case& c : cases) {
        // The image gets a valid sprite before every case, so a null afterwards shows that the
        // call cleared it and is not left over from the previous round.
        mgr.SetSprite(image, "coin");
        ASSERT_NE(image->sprite(), nullptr);
        Testing::LogCapture log;
        mgr.SetSprite(image, c.name);
        EXPECT_EQ(image->sprite(), nullptr) << c.name;
        EXPECT_EQ(Errors(log), c.errors) << c.name;
    }
}

TEST_F(SpriteManagerTest, BeforeTheTableLoadsEveryNameIsMissing) {
    // The table is shipped but mgr.Init is not called, so even a name that the file contains
    // counts as missing.
    Put("normal_cfg.bundle", {{"Config/sprite2atlas.bytes.xml", SpriteFixture("sprite2atlas.bytes.xml")}});
    AssetBundleMgr::instance().PreloadAssetBundles();
    Testing::LogCapture log;
    EXPECT_EQ(mgr.GetSprite("coin"), nullptr);
    EXPECT_THAT(Errors(log), ElementsAre("SpriteManager GetSprite Error, null == cfgItem, name: coin"));
    mgr.m_cfg.Init();  // as the start-up does, on the manager's table
    ASSERT_NE(mgr.m_cfg.GetCfg("coin"), nullptr);
    EXPECT_EQ(mgr.m_cfg.GetCfg("coin")->resId, 100);
}

TEST_F(SpriteManagerTest, ABrokenAtlasIsLoggedWithItsReasonAndGivesNoSprite) {
    // Each atlas is broken in its own way and has its own resource id and sprite row. NoPage names
    // no page, so the description's own name with .png is tried; Outside gives a path where a bare
    // file name is required; Junk is not JSON; Wide has a rectangle 999 pixels wide, more than its
    // page.
    Ship(
        {{"UI/Atlas/NoPage.json", R"({"sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})"},
         {"UI/Atlas/Outside.json", R"({"page": "../Atlas/Icons.png", "sprites": []})"},
         {"UI/Atlas/Junk.json", "{"},
         {"UI/Atlas/Wide.json",
          R"({"page": "Icons.png", "sprites": [{"name": "wide", "rect": [0, 0, 999, 4]}]})"}},
        R"(<item name="a" resId="201"/><item name="b" resId="202"/><item name="c" resId="203"/>)"
        R"(<item name="wide" resId="204"/>)",
        R"(<item id="201" editorPath="UI/Atlas/NoPage.json"/><item id="202" editorPath="UI/Atlas/Outside.json"/>)"
        R"(<item id="203" editorPath="UI/Atlas/Junk.json"/><item id="204" editorPath="UI/Atlas/Wide.json"/>)");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"a",
         "its page UI/Atlas/NoPage.png is not in the bundle: no asset \"UI/Atlas/NoPage.png\" in ui.bundle"},
        {"b", "is not a file name beside the description"},
        {"c", "not valid JSON"},
        {"wide", "sprite 0 \"wide\": the rectangle lies outside the"},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(mgr.GetSprite(c.name), nullptr) << c.name;
        const auto errors = Errors(log);
        // The first error carries the reason the atlas failed and the second is the manager's own
        // line about the null atlas. Only part of the first is compared, but the second must match
        // exactly.
        ASSERT_EQ(errors.size(), 2u) << c.name;
        EXPECT_THAT(errors[0], ::testing::HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(errors[1], std::string("SpriteManager GetSprite Error, null == atlas, name: ") + c.name);
    }
    // The good atlas beside them is not disturbed.
    EXPECT_NE(mgr.GetSprite("coin"), nullptr);
}

TEST_F(SpriteManagerTest, AButtonGetsTheSpriteOnItsTargetImage) {
    Ship();
    auto* button = Make<Engine::Button>("Button");
    auto* face = button->gameObject()->AddComponent<Engine::Image>();
    // The manager finds the image through the button's target graphic, so the test sets it
    // explicitly.
    button->SetTargetGraphic(face);
    mgr.SetSprite(button, "gem");
    ASSERT_NE(face->sprite(), nullptr);
    EXPECT_EQ(face->sprite()->name(), "gem");
    // An unknown name clears the target image, just as it does for a plain Image.
    mgr.SetSprite(button, "nope");
    EXPECT_EQ(face->sprite(), nullptr);

    Testing::LogCapture log;
    // "gem" is a valid name, so the single error can only come from the missing target.
    mgr.SetSprite(Make<Engine::Button>("Bare"), "gem");
    ASSERT_EQ(Errors(log).size(), 1u);
    EXPECT_THAT(Errors(log)[0], ::testing::HasSubstr("no target image"));
}

TEST_F(SpriteManagerTest, ARawImageGetsANewTextureWithTheSpritesPixels) {
    Ship();
    auto* raw = Make<Engine::RawImage>("Raw");
    mgr.SetSprite(raw, "coin");
    // Holding the first texture keeps its address in use, so the later comparison cannot mistake a
    // new texture for it.
    const std::shared_ptr<Engine::Texture2D> first = raw->texture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(first->height(), 32);
    const auto coin = mgr.GetSprite("coin");
    // A RawImage gets a texture of the sprite's size instead of the whole atlas page. The copy
    // therefore starts at (0, 0), while the sprite's pixels are read at its place in the page.
    EXPECT_NE(first, coin->texture());
    EXPECT_EQ(Pixels(*first, 0, 0, 64, 32), Pixels(*coin));

    mgr.SetSprite(raw, "coin");
    EXPECT_NE(raw->texture(), first);  // every call makes its own
    EXPECT_EQ(Pixels(*raw->texture(), 0, 0, 64, 32), Pixels(*coin));

    const std::shared_ptr<Engine::Texture2D> kept = raw->texture();
    mgr.SetSprite(raw, "nope");
    // Unlike an Image, a RawImage keeps what it showed when the name is unknown.
    EXPECT_EQ(raw->texture(), kept);
}

TEST_F(SpriteManagerTest, UIResMgrSetsSpritesFromItsAtlasesByIndex) {
    Ship();
    auto* image = Make<Engine::Image>("Image");
    auto* empty = Make<UIResMgr>("Empty");
    // This component has no atlases, so even index 0 is out of range and throws.
    EXPECT_THROW(empty->SetImg(image, 0, "coin"), std::out_of_range);

    // Atlases named by uri in a template, loaded through the registry: the same atlas the sprite
    // manager uses.
    Engine::RegisterComponent<UIResMgr>("UIResMgr");
    // The component type has to be registered before the template is instantiated, as the JSON
    // refers to it by name.
    const auto tpl = Engine::Template::Parse(
        R"({"name": "Scene", "components": [{"type": "UIResMgr",
            "m_atlas": ["UI/Atlas/Icons.json", "UI/Atlas/Missing.json"]}]})",
        "scene.prefab");
    ASSERT_NE(tpl, nullptr);
    auto* scene = tpl->Instantiate()->GetComponent<UIResMgr>();
    ASSERT_NE(scene, nullptr);
    // The missing atlas keeps its place as a null entry, so the indices of the others do not
    // shift.
    ASSERT_EQ(scene->m_atlas.size(), 2u);
    EXPECT_EQ(scene->m_atlas[0]->texture(), mgr.GetSprite("coin")->texture());
    EXPECT_EQ(scene->m_atlas[1], nullptr);

    scene->SetImg(image, 0, "heart");
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->name(), "heart");
    // With a valid index an unknown name only clears the image; a wrong index throws instead. With
    // two atlases, 2 is the first index past the end.
    scene->SetImg(image, 0, "nope");
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_THROW(scene->SetImg(image, 2, "coin"), std::out_of_range);
    EXPECT_THROW(scene->SetImg(image, -1, "coin"), std::out_of_range);

    // The one that started last is the instance.
    EXPECT_EQ(UIResMgr::instance(), nullptr);
    Steps(1);
    // Both components start in the same step and the test does not depend on which goes last, so
    // either one is accepted.
    EXPECT_TRUE(UIResMgr::instance() == empty || UIResMgr::instance() == scene);
    auto* later = Make<UIResMgr>("Later");
    Steps(1);
    EXPECT_EQ(UIResMgr::instance(), later);
    Engine::Object::DestroyImmediate(later->gameObject());
    // Destroying the current instance leaves null. It does not fall back to one of the two older
    // components, which still exist.
    EXPECT_EQ(UIResMgr::instance(), nullptr);
}

}  // namespace
