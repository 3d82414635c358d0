#include "hotupdate/PackInstaller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "HotUpdateFixture.h"

namespace fs = std::filesystem;
using Testing::Files;

namespace {

TEST(PackInstallerPaths, SafeEntryPath) {
    EXPECT_EQ(PackInstaller::SafeEntryPath("a/b.txt"), "a/b.txt");
    EXPECT_EQ(PackInstaller::SafeEntryPath("dir/"), "dir");
    EXPECT_EQ(PackInstaller::SafeEntryPath("lua_update.bundle"), "lua_update.bundle");
    EXPECT_EQ(PackInstaller::SafeEntryPath("a..b/c"), "a..b/c");
    for (const char* bad : {"", "/", "/etc/x", "../x", "a/../../x", "a/..", "./x", "a//b", "C:/x", "c:x",
                            "a\\b", "a\nb", ".hotupdate-staging/x", ".hotupdate-journal"})
        EXPECT_FALSE(PackInstaller::SafeEntryPath(bad)) << bad;
}

struct Interrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PackInstallerTest : public Testing::HotUpdateTest {
protected:
    void TearDown() override {
        PackInstaller::s_afterMoveForTesting = nullptr;
        HotUpdateTest::TearDown();
    }
    PackInfo Stage(const std::string& name, const std::string& version, const Files& files) {
        PackInfo p = AddPack(name, version, files);
        dir.Write("data/hollin/" + p.md5Lower(), dir.Read("www/packs/" + name + ".zip"));
        return p;
    }
    void Install(const PackInfo& p) {
        PackInstaller installer(DataFolder(), p);
        installer.Open();
        while (!installer.done())
            installer.ExtractNext();
        installer.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); });
    }
};

// A crash after any number of moves: the next start finishes the move and raises the version.
TEST_F(PackInstallerTest, InterruptedMoveIsCompletedAtTheNextStart) {
    const Files v3 = {{"a.txt", "a3"}, {"b/c.txt", "c3"}};
    const Files v4 = {{"a.txt", "a4"}, {"b/c.txt", "c4"}, {"b/d/e.txt", "e4"}};
    for (std::size_t stopAfter = 0; stopAfter <= v4.size(); ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        fs::remove_all(UpdateFolder());
        Restart();
        Install(Stage("p3", "1.0.0.3", v3));
        const PackInfo p4 = Stage("p4", "1.0.0.4", v4);
        PackInstaller::s_afterMoveForTesting = [&](std::size_t moved) {
            if (moved == stopAfter) throw Interrupted("killed");
        };
        PackInstaller installer(DataFolder(), p4);
        installer.Open();
        while (!installer.done())
            installer.ExtractNext();
        if (stopAfter < v4.size()) {
            EXPECT_THROW(
                installer.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); }),
                Interrupted);
        } else {
            // Killed after the version was raised, before the journal went.
            EXPECT_THROW(installer.Commit([](const std::string& v) {
                VersionMgr::instance().UpdateResVersion(v);
                throw Interrupted("killed");
            }),
                         Interrupted);
        }
        PackInstaller::s_afterMoveForTesting = nullptr;
        Restart();
        EXPECT_EQ(UpdateFiles(), v4);
        EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
        EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
        EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder));
        EXPECT_FALSE(fs::exists(DataFolder() + p4.md5Lower()));
    }
}

TEST_F(PackInstallerTest, ExtractionWithoutJournalIsDiscarded) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    const PackInfo p4 = Stage("p4", "1.0.0.4", {{"a.txt", "a4"}, {"b.txt", "b4"}});
    {
        PackInstaller installer(DataFolder(), p4);
        installer.Open();
        installer.ExtractNext();
    }
    EXPECT_TRUE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder + "/a.txt"));
    Restart();
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a3"}}));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
    // The complete pack file stays, so the next attempt needs no download.
    EXPECT_TRUE(fs::exists(DataFolder() + p4.md5Lower()));
}

TEST_F(PackInstallerTest, UnreadableJournalIsDropped) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    for (const char* journal : {"", "{", "[]", R"({"resVersion":"x","files":[],"dirs":[]})",
                                R"({"resVersion":"1.0.0.4","files":["../../escape"],"dirs":["/abs"]})"}) {
        dir.Write("data/hollin/update/" + std::string(PackInstaller::kJournalFile), journal);
        dir.Write("data/hollin/update/" + std::string(PackInstaller::kStagingFolder) + "/x.txt", "x");
        EXPECT_NO_THROW(Restart()) << journal;
        EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
        EXPECT_FALSE(fs::exists(dir / "data" / "escape"));
        EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a3"}})) << journal;
    }
}

TEST_F(PackInstallerTest, NotAnArchiveIsAPackError) {
    const PackInfo p = AddRawPack("junk", "1.0.0.3", "this is not a zip archive");
    dir.Write("data/hollin/" + p.md5Lower(), "this is not a zip archive");
    PackInstaller installer(DataFolder(), p);
    EXPECT_THROW(installer.Open(), PackError);
}

TEST_F(PackInstallerTest, FileAndFolderOfTheSameNameReplaceEachOther) {
    Install(Stage("p3", "1.0.0.3", {{"x", "file"}, {"y/z.txt", "in folder"}}));
    Install(Stage("p4", "1.0.0.4", {{"x/inner.txt", "now a folder"}, {"y", "now a file"}}));
    EXPECT_EQ(UpdateFiles(), (Files{{"x/inner.txt", "now a folder"}, {"y", "now a file"}}));
}

}  // namespace
