/*
 * Supplies particle tests with a package folder built on the spot. SetUp writes each fixture file
 * into a zip bundle of its own with Put, preloads the bundles and then initialises the resource
 * registry; the bundles must exist before they are preloaded. Cached lets a test look into the
 * manager's cache by effect id.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/archive/Zip.h"
#include "engine/core/Services.h"
#include "engine/render/Camera.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "support/PlayerFixture.h"
#include "ui/ParticleManager.h"

namespace ParticleTesting {

// Goes two folders up from this header: tests/ui/ParticleFixture.h leads to
// tests/fixtures/particles.
inline const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/particles";
constexpr int kSparks = 3001, kMissing = 3002;

inline std::string Read(const std::filesystem::path& file) {
    // Binary mode keeps the bytes unchanged. A file that can't be opened yields an empty string,
    // not an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The registry table and the effect's template of the fixture folder ("Sparks", falling sparks, by
// id), shipped in the package's bundles, and a manager that starts empty.
class ParticleTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Camera::RegisterComponents();
        ParticleManager::RegisterComponents();
        Put("normal_cfg.bundle", "Config/resources.xml", Read(kFixtures / "resources.xml"));
        Put("effects.bundle", "Effects/Sparks.prefab", Read(kFixtures / "Effects/Sparks.prefab"));
        AssetBundleMgr::instance().PreloadAssetBundles();
        ResourceManager::instance().Init();
    }
    void TearDown() override {
        player.reset();
        Engine::Services::ResetForTests();
    }

    void Put(const std::string& bundle, const std::string& uri, const std::string& text) {
        Engine::Archive::ZipWriter w;
        // Config/resources.xml, for example, is stored as Assets/GameRes/Config/resources.xml, the
        // sole entry of this archive.
        w.Add("Assets/GameRes/" + uri, text);
        const auto file = dir / "package/assets/res" / bundle;
        std::filesystem::create_directories(file.parent_path());
        w.Save(file.string());
    }

    std::size_t Cached(int id) const {
        // find doesn't add an entry for an unknown id, as operator[] would. Such an id counts as
        // 0, like an empty one.
        auto it = mgr.m_particleCache.m_particleCacheMap.find(id);
        return it == mgr.m_particleCache.m_particleCacheMap.end() ? 0 : it->second.size();
    }

    ParticleManager& mgr = ParticleManager::instance();
};

}  // namespace ParticleTesting
