#pragma once

#include <map>
#include <string>

#include "engine/archive/Zip.h"
#include "resources/AssetBundleMgr.h"
#include "support/HostFixture.h"

namespace ConfigTesting {

// A fresh player whose package ships a configuration bundle with the given tables.
class ConfigTest : public Testing::HostTest {
protected:
    void SetUp() override {
        Testing::HostTest::SetUp();
        Engine::Debug::SetConsoleOutput(false);
    }
    void TearDown() override {
        Engine::Debug::SetConsoleOutput(true);
        Testing::HostTest::TearDown();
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

}  // namespace ConfigTesting
