#pragma once

// The sprite fixtures of tests/fixtures/sprites: the atlas "Icons" (coin 64x32, gem 16x16, heart 8x8)
// as resource 100 with its sprite table, and how tests ship them in a package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/archive/Zip.h"
#include "resources/AssetBundleMgr.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"

namespace Testing {

inline std::string SpriteFixture(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "../fixtures/sprites";
    std::ifstream in(dir / name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A bundle at `path` holding each asset (uri → bytes) under the inner name the bundles use.
inline void WriteAssetBundle(const std::filesystem::path& path,
                             const std::map<std::string, std::string>& assets) {
    Engine::Archive::ZipWriter w;
    for (const auto& [uri, bytes] : assets)
        w.Add("Assets/GameRes/" + uri, bytes);
    std::filesystem::create_directories(path.parent_path());
    w.Save(path.string());
}

// Ships the configuration bundle (resource and sprite tables) and the interface bundle (the atlas)
// into the package's bundle folder, then opens them and loads both tables.
inline void ShipSpriteFixtures(const std::filesystem::path& bundles) {
    WriteAssetBundle(bundles / "normal_cfg.bundle",
                     {{"Config/resources.xml", SpriteFixture("resources.xml")},
                      {"Config/sprite2atlas.bytes.xml", SpriteFixture("sprite2atlas.bytes.xml")}});
    WriteAssetBundle(bundles / "ui.bundle", {{"UI/Atlas/Icons.json", SpriteFixture("Icons.json")},
                                             {"UI/Atlas/Icons.png", SpriteFixture("Icons.png")}});
    AssetBundleMgr::instance().PreloadAssetBundles();
    ResourceManager::instance().Init();
    SpriteManager::instance().Init();
}

}  // namespace Testing
