/*
 * Checks how ResourceManager maps ids to uris and makes objects from them, using small bundles
 * written to disk by the tests. Ship writes a table bundle and the asset bundles, has
 * AssetBundleMgr preload them, and then lets the manager read its table. The tests ask for the
 * same assets by id and by uri and compare both the result and the log lines a LogCapture
 * recorded. The last test leaves Ship out on purpose, to show what still works without a table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/assets/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceConfigItem.h"
#include "resources/registry/ResourceManager.h"
#include "support/HostFixture.h"

namespace {

using ::testing::ElementsAre;

// Rows 1 and 3 share a path, row 2 names an asset that Ship leaves out of its bundle, and row 5
// exists but holds text the Shape loader rejects. Ids 42, 98, 99 and -7 must stay absent, because
// the tests use them as misses.
const char* const kTable = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <item id="1" editorPath="Prefabs/Panel.prefab" desc="the panel"/>
  <item id="2" editorPath="Prefabs/Missing.prefab" desc="not in its bundle"/>
  <item id="3" editorPath="Prefabs/Panel.prefab" desc="the same asset again"/>
  <item id="4" editorPath="Shapes/box.txt" desc="a shape"/>
  <item id="5" editorPath="Shapes/bad.txt" desc="not a shape"/>
</root>
)";

// The second child includes Button.prefab by its bare file name and renames it, so the finished
// tree is Panel(Title,Ok(Label)): "Ok" replaces "Button", while the included Label child stays.
const char* const kPanel = R"({ "name": "Panel", "children": [
    { "name": "Title" },
    { "template": "Button.prefab", "name": "Ok" } ] })";
const char* const kButton = R"({ "name": "Button", "children": [ { "name": "Label" } ] })";

// A type the registry does not know by itself, made from a text "W x H".
struct Shape {
    // The replacement loader in the shared-type test returns a default Shape, and the test tells
    // it from the parsed 4 x 3 one by this zero.
    int w = 0;
    int h = 0;
};

class ResourceManagerTest : public Testing::HostTest {
protected:
    // Many tests provoke errors on purpose, so the console is silenced; the assertions read the
    // messages from a LogCapture instead.
    void SetUp() override {
        Testing::HostTest::SetUp();
        Engine::Debug::SetConsoleOutput(false);
    }
    void TearDown() override {
        // The switch is static, so leaving it off would also mute the tests that run later in the
        // same process.
        Engine::Debug::SetConsoleOutput(true);
        Testing::HostTest::TearDown();
    }

    // Callers pass uris as the table writes them, and the package prefix is added here:
    // "Shapes/box.txt" is stored as "Assets/GameRes/Shapes/box.txt".
    static void Put(const std::filesystem::path& file, const std::map<std::string, std::string>& assets) {
        Engine::Archive::ZipWriter w;
        for (const auto& [uri, text] : assets)
            w.Add("Assets/GameRes/" + uri, text);
        std::filesystem::create_directories(file.parent_path());
        w.Save(file.string());
    }

    // Ships the table and the bundles of its assets, and loads the table.
    void Ship(const std::string& table = kTable) {
        Put(PackageBundle("normal_cfg.bundle"), {{"Config/resources.xml", table}});
        // A bundle must be named after the first folder of its assets in lower case, so
        // "Prefabs/..." goes into prefabs.bundle. Broken.prefab is a lone brace that cannot parse;
        // it has no table row and is reached by uri only.
        Put(PackageBundle("prefabs.bundle"), {{"Prefabs/Panel.prefab", kPanel},
                                              {"Prefabs/Button.prefab", kButton},
                                              {"Prefabs/Broken.prefab", "{"}});
        Put(PackageBundle("shapes.bundle"), {{"Shapes/box.txt", "4 x 3"}, {"Shapes/bad.txt", "round"}});
        // The table is itself an asset inside normal_cfg.bundle, so the bundles are preloaded
        // before Init looks for it.
        AssetBundleMgr::instance().PreloadAssetBundles();
        ResourceManager::instance().Init();
    }

    // Keeps the order in which the messages were logged, so ElementsAre on the result also checks
    // their sequence.
    static std::vector<std::string> Texts(const Testing::LogCapture& log, Engine::LogType type) {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == type) out.push_back(e.text);
        }
        return out;
    }

    // The object's tree as "Name(Child(...),...)".
    static std::string Tree(const Engine::Transform* t) {
        std::string out = t->gameObject()->name();
        if (t->childCount() == 0) return out;
        out += "(";
        // The comma goes before every child but the first, and a leaf returns its bare name
        // without brackets.
        for (int i = 0; i < t->childCount(); ++i)
            out += (i ? "," : "") + Tree(t->GetChild(i));
        return out + ")";
    }

    ResourceManager& mgr = ResourceManager::instance();
};

TEST_F(ResourceManagerTest, IdsAndUrisBothWays) {
    Testing::LogCapture log;
    Ship();
    EXPECT_THAT(Texts(log, Engine::LogType::Error), ElementsAre());
    EXPECT_EQ(mgr.Id2Uri(4), "Shapes/box.txt");
    EXPECT_EQ(mgr.Uri2Id("Shapes/box.txt"), 4);
    EXPECT_EQ(mgr.Uri2Id("Shapes/none.txt"), -1);
    EXPECT_EQ(mgr.GetResourceItem(std::string("Shapes/none.txt")), nullptr);
    EXPECT_THAT(Texts(log, Engine::LogType::Error), ElementsAre());  // a uri lookup logs nothing

    const ResourceConfigItem* row = mgr.GetResourceItem(4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "box");
    EXPECT_EQ(row->ToString(), "id = 4,path = Shapes/box.txt,description = a shape");

    // An unknown id yields an empty string or null and logs one error per lookup, FreeResource
    // included. The three lines must come in call order: 99, -7, 98.
    EXPECT_EQ(mgr.Id2Uri(99), "");
    EXPECT_EQ(mgr.GetResourceItem(-7), nullptr);
    mgr.FreeResource(98, true);
    EXPECT_THAT(Texts(log, Engine::LogType::Error), ElementsAre("getResourceItem error, not contain id: 99",
                                                                "getResourceItem error, not contain id: -7",
                                                                "getResourceItem error, not contain id: 98"));
}

TEST_F(ResourceManagerTest, ADuplicatePathIsLoggedAndTheFirstRowServesTheReverseLookup) {
    Testing::LogCapture log;
    Ship();
    const auto infos = Texts(log, Engine::LogType::Log);
    // Row 3 repeats the path of row 1, which gives one notice at Log level rather than an error.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "name not be same, Prefabs/Panel.prefab"), 1);
    EXPECT_EQ(mgr.Uri2Id("Prefabs/Panel.prefab"), 1);
    EXPECT_EQ(mgr.Id2Uri(3), "Prefabs/Panel.prefab");  // still reachable by its id
}

// Only the last dot after the last slash starts the extension: "UI/Gold.tar.gz" gives "Gold.tar",
// and the dot in "a.b/Gold" belongs to the folder. "UI/.png" has nothing before its dot, so its
// name is empty.
TEST_F(ResourceManagerTest, NamesAreTheFileNameWithoutFolderAndExtension) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"UI/Icons/Gold.png", "Gold"}, {"UI/Icons/Gold", "Gold"},      {"Gold.png", "Gold"}, {"Gold", "Gold"},
        {"a.b/Gold", "Gold"},          {"UI/Gold.tar.gz", "Gold.tar"}, {"UI/.png", ""},      {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourceConfigItem::NameOf(c.path), c.name) << c.path;
}

TEST_F(ResourceManagerTest, EveryInstantiateOfATemplateIsANewObjectFromOneParse) {
    Testing::LogCapture log;
    Ship();
    Engine::GameObject* byId = mgr.InstantiateGameObject(1);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(Tree(byId->transform()), "Panel(Title,Ok(Label))");  // the included button from the same bundle

    // The parsed template is kept: it serves even once the bundle and its asset are gone.
    AssetBundleMgr::instance().ResetForTests();
    std::filesystem::remove(PackageBundle("prefabs.bundle"));
    Engine::GameObject* byPath = mgr.Instantiate<Engine::GameObject>(std::string("Prefabs/Panel.prefab"));
    ASSERT_NE(byPath, nullptr);
    EXPECT_NE(byPath, byId);
    EXPECT_EQ(Tree(byPath->transform()), "Panel(Title,Ok(Label))");
    EXPECT_EQ(byId->scene(), Engine::Scene::active());
    EXPECT_EQ(byPath->scene(), Engine::Scene::active());
    EXPECT_THAT(Texts(log, Engine::LogType::Error), ElementsAre());
    const auto infos = Texts(log, Engine::LogType::Log);
    // One opening for both calls: the second object came from the kept template, although it was
    // asked for by path and the first by id.
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "LoadAssetBundle Ok, abName: prefabs.bundle"), 1);
}

TEST_F(ResourceManagerTest, WhatCannotBeMadeIsLoggedAndGivesNull) {
    Ship();
    // The expected errors are listed in full and in order. An unknown id gives two lines, one from
    // the table lookup and one from Instantiate, whose uri is empty because the lookup found none.
    struct Case {
        const char* what;
        std::function<Engine::GameObject*()> make;
        std::vector<std::string> errors;
    } cases[] = {
        {"an asset missing from its bundle",
         [&] { return mgr.InstantiateGameObject(2); },
         {"Instantiate Error, uri:Prefabs/Missing.prefab: no asset \"Prefabs/Missing.prefab\" in "
          "prefabs.bundle"}},
        {"an id not in the table",
         [&] { return mgr.InstantiateGameObject(42); },
         {"getResourceItem error, not contain id: 42", "Instantiate Error, uri:"}},
        {"a bundle that is nowhere",
         [&] { return mgr.Instantiate<Engine::GameObject>(std::string("UI/Foo/Bar.prefab")); },
         {"Instantiate Error, uri:UI/Foo/Bar.prefab: there is no ui.bundle (asset bundles are named after "
          "the "
          "path's first folder, lower-cased)"}},
        {"a path without a folder",
         [&] { return mgr.Instantiate<Engine::GameObject>(std::string("Panel.prefab")); },
         {"Instantiate Error, uri:Panel.prefab: \"Panel.prefab\" names no bundle (asset bundles are named "
          "after the path's first folder, lower-cased)"}},
        {"a bundle that does not open",
         [&] { return mgr.Instantiate<Engine::GameObject>(std::string("Junk/x.prefab")); },
         {"cannot open the asset bundle", "Instantiate Error, uri:Junk/x.prefab: junk.bundle does not open"}},
    };
    {
        // The inner block closes the stream, so the text is on disk before the cases run.
        std::ofstream junk(PackageBundle("junk.bundle"));
        junk << "not a zip";
    }
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(c.make(), nullptr) << c.what;
        std::vector<std::string> errors = Texts(log, Engine::LogType::Error);
        // The archive's own words for a broken file are its business: compare their start only.
        for (std::size_t i = 0; i < errors.size() && i < c.errors.size(); ++i) {
            // A search from the end limited to position 0 is a "starts with" test. Swapping the
            // long message for its short form lets the whole vectors be compared below, including
            // the number of errors.
            if (c.errors[i] == "cannot open the asset bundle" && errors[i].rfind(c.errors[i], 0) == 0)
                errors[i] = c.errors[i];
        }
        EXPECT_EQ(errors, c.errors) << c.what;
    }

    Testing::LogCapture log;
    // A template that fails to parse must not leave half-made objects behind, so the count is
    // compared after the call.
    const std::size_t before = Engine::Scene::active()->objectCount();
    EXPECT_EQ(mgr.Instantiate<Engine::GameObject>(std::string("Prefabs/Broken.prefab")), nullptr);
    ASSERT_EQ(Texts(log, Engine::LogType::Error).size(), 1u);
    EXPECT_THAT(Texts(log, Engine::LogType::Error)[0], ::testing::HasSubstr("Broken.prefab"));
    EXPECT_EQ(Engine::Scene::active()->objectCount(), before);
}

TEST_F(ResourceManagerTest, ARegisteredTypeIsMadeOnceAndShared) {
    Ship();
    // Counts loader runs: the box asked for by id and then by uri adds one, and the two failed
    // tries on id 5 add two more, which makes the 3 expected below.
    int made = 0;
    mgr.RegisterLoader<Shape>([&made](const std::shared_ptr<Engine::Asset>& asset) -> std::shared_ptr<Shape> {
        ++made;
        std::istringstream in{std::string(asset->text())};
        auto shape = std::make_shared<Shape>();
        char x = 0;
        // For "4 x 3" the stream skips the blanks and reads 4, 'x' and 3. "round" already fails at
        // the first number and gives null.
        if (!(in >> shape->w >> x >> shape->h) || x != 'x') return nullptr;
        return shape;
    });
    std::shared_ptr<Shape> box = mgr.Instantiate<Shape>(4);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->w, 4);
    EXPECT_EQ(box->h, 3);
    EXPECT_EQ(mgr.Instantiate<Shape>(std::string("Shapes/box.txt")), box);
    EXPECT_EQ(made, 1);

    // Not a shape: null, and not remembered as one.
    EXPECT_EQ(mgr.Instantiate<Shape>(5), nullptr);
    EXPECT_EQ(mgr.Instantiate<Shape>(5), nullptr);
    EXPECT_EQ(made, 3);

    // A new loader replaces the old one and what it made.
    mgr.RegisterLoader<Shape>(
        [](const std::shared_ptr<Engine::Asset>&) { return std::make_shared<Shape>(); });
    std::shared_ptr<Shape> again = mgr.Instantiate<Shape>(4);
    ASSERT_NE(again, nullptr);
    // The variable box still holds the old shape, so its address cannot have been reused and a
    // different pointer really means a new object.
    EXPECT_NE(again, box);
    EXPECT_EQ(again->w, 0);
}

TEST_F(ResourceManagerTest, AnAssetTypeIsTheLoadedAssetAndAnUnknownTypeIsRefused) {
    Ship();
    std::shared_ptr<Engine::TextAsset> text = mgr.Instantiate<Engine::TextAsset>(4);
    ASSERT_NE(text, nullptr);
    // No loader is registered for TextAsset: the manager hands out the very asset AssetBundleMgr
    // holds, not a copy.
    EXPECT_EQ(text, AssetBundleMgr::instance().LoadAsset("Shapes/box.txt"));
    EXPECT_EQ(text->text(), "4 x 3");

    Testing::LogCapture log;
    // Relies on no Shape loader being left over from another test, since registering one is what
    // makes this type known.
    EXPECT_EQ(mgr.Instantiate<Shape>(4), nullptr);
    ASSERT_EQ(Texts(log, Engine::LogType::Error).size(), 1u);
    EXPECT_THAT(Texts(log, Engine::LogType::Error)[0], ::testing::HasSubstr("no loader"));
}

TEST_F(ResourceManagerTest, WithoutATableOnlyUrisServe) {
    // Nothing is preloaded and Init is not called. The button has to be shipped too, because the
    // panel includes it.
    Put(PackageBundle("prefabs.bundle"),
        {{"Prefabs/Panel.prefab", kPanel}, {"Prefabs/Button.prefab", kButton}});
    EXPECT_NE(mgr.Instantiate<Engine::GameObject>(std::string("Prefabs/Panel.prefab")), nullptr);
    EXPECT_EQ(mgr.Uri2Id("Prefabs/Panel.prefab"), -1);
    Testing::LogCapture log;
    // Without a table the id cannot be turned into a uri, so this fails just as an unknown id
    // does, with the same two lines.
    EXPECT_EQ(mgr.InstantiateGameObject(1), nullptr);
    EXPECT_THAT(Texts(log, Engine::LogType::Error),
                ElementsAre("getResourceItem error, not contain id: 1", "Instantiate Error, uri:"));
}

}  // namespace
