#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/core/Debug.h"
#include "resources/AssetBundleMgr.h"
#include "support/PlayerFixture.h"

namespace ConfigTesting {

// A fresh player whose package ships a configuration bundle with the given tables. The base is the
// player alone, or a fixture above it (the Lua host's, for the tables read into Lua).
template <class Base>
class ConfigTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        Engine::Debug::SetConsoleOutput(false);
    }
    void TearDown() override {
        Engine::Debug::SetConsoleOutput(true);
        AssetBundleMgr::instance().ResetForTests();
        Base::TearDown();
    }

    std::filesystem::path PackageBundle(const std::string& name) const {
        return this->dir / "package/assets/res" / name;
    }

    // Writes normal_cfg.bundle with each table under "Assets/GameRes/Config/<name>" and opens it.
    void ShipTables(const std::map<std::string, std::string>& tables) {
        Engine::Archive::ZipWriter w;
        for (const auto& [name, text] : tables)
            w.Add("Assets/GameRes/Config/" + name, text);
        const auto file = PackageBundle("normal_cfg.bundle");
        std::filesystem::create_directories(file.parent_path());
        w.Save(file.string());
        AssetBundleMgr::instance().ResetForTests();
        AssetBundleMgr::instance().PreloadAssetBundles();
        ASSERT_NE(AssetBundleMgr::instance().m_normalCfgBundle, nullptr);
    }

    // The texts of the logged errors, in order.
    static std::vector<std::string> Errors(const Testing::LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.type == Engine::LogType::Error) out.push_back(e.text);
        }
        return out;
    }
};

class ConfigTest : public ConfigTestOn<Testing::PlayerTest> {};

}  // namespace ConfigTesting
