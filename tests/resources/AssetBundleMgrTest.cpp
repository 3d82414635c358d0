/*
 * Settles which folder a bundle is taken from when several hold it, and what stays loaded
 * afterwards. Each test writes small zip bundles into the package, ext and update folders, then
 * asks the AssetBundleMgr singleton for assets by uri and compares the text, which mostly names
 * its source. A bundle has to be written before the lookup that opens it, since an opened bundle
 * keeps serving after a newer file arrives.
 */
#include <gtest/gtest.h>

#include "engine/archive/Zip.h"
#include "resources/AssetBundleMgr.h"
#include "support/HostFixture.h"

namespace {

class BundleSearchTest : public Testing::HostTest {
protected:
    // Entries carry the prefix "Assets/GameRes/", which the uris passed to LoadAsset leave out.
    void Put(const std::filesystem::path& file, const std::string& uri, const std::string& text) {
        Engine::Archive::ZipWriter w;
        w.Add("Assets/GameRes/" + uri, text);
        std::filesystem::create_directories(file.parent_path());
        w.Save(file.string());
    }
    std::string Asset(const std::string& uri) {
        auto a = AssetBundleMgr::instance().LoadAsset(uri);
        return a ? std::string(a->text()) : "<none>";
    }
};

TEST_F(BundleSearchTest, UpdateThenExtThenPackage) {
    // ui.bundle has no update copy, so ext comes next; cfg.bundle lies in all three folders and
    // update wins.
    Put(PackageBundle("ui.bundle"), "UI/a.txt", "package");
    Put(ExtBundle("ui.bundle"), "UI/a.txt", "ext");
    Put(PackageBundle("cfg.bundle"), "Cfg/b.txt", "package");
    Put(UpdateBundle("cfg.bundle"), "Cfg/b.txt", "update");
    Put(ExtBundle("cfg.bundle"), "Cfg/b.txt", "ext");
    EXPECT_EQ(Asset("UI/a.txt"), "ext");
    EXPECT_EQ(Asset("Cfg/b.txt"), "update");
    EXPECT_EQ(Asset("Cfg/missing.txt"), "<none>");
    EXPECT_EQ(Asset("nouri"), "<none>");
}

TEST_F(BundleSearchTest, ASingleAssetOverrideInTheUpdateFolderWins) {
    Put(PackageBundle("baseres.bundle"), "BaseRes/HotUpdatePanel.prefab", "from the package");
    Put(UpdateBundle("HotUpdatePanel.prefab"), "BaseRes/HotUpdatePanel.prefab", "override");
    EXPECT_EQ(Asset("BaseRes/HotUpdatePanel.prefab"), "override");
}

TEST_F(BundleSearchTest, BundlesAndAssetsAreKeptAndAFailedOpenIsTriedAgain) {
    Testing::LogCapture log;
    EXPECT_EQ(AssetBundleMgr::instance().LoadAssetBundle("late.bundle"), nullptr);
    EXPECT_TRUE(log.entries().empty());  // absent everywhere: nothing to report
    Put(PackageBundle("late.bundle"), "Late/x.txt", "now here");
    auto bundle = AssetBundleMgr::instance().LoadAssetBundle("late.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(AssetBundleMgr::instance().LoadAssetBundle("late.bundle"), bundle);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "LoadAssetBundle Ok, abName: late.bundle"));

    auto first = AssetBundleMgr::instance().LoadAsset("Late/x.txt");
    Put(UpdateBundle("late.bundle"), "Late/x.txt", "newer");  // an opened bundle keeps serving
    EXPECT_EQ(AssetBundleMgr::instance().LoadAsset("Late/x.txt"), first);

    dir.Write("package/assets/res/broken.bundle", "not a zip");
    // A file that is present but unreadable logs an error, unlike the absent bundle above.
    EXPECT_EQ(AssetBundleMgr::instance().LoadAssetBundle("broken.bundle"), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "broken.bundle"));
    // late.bundle is already open, yet the same file name behind a folder path gives null.
    EXPECT_EQ(AssetBundleMgr::instance().LoadAssetBundle("../res/late.bundle"), nullptr);
}

}  // namespace
