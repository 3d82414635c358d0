#include "hotupdate/PackInstaller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "HotUpdateFixture.h"
#include "engine/fs/Files.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Testing::Files;

namespace {

TEST(PackInstallerPaths, SafeEntryPath) {
    EXPECT_EQ(PackInstaller::SafeEntryPath("a/b.txt"), "a/b.txt");
    EXPECT_EQ(PackInstaller::SafeEntryPath("dir/"), "dir");
    EXPECT_EQ(PackInstaller::SafeEntryPath("lua_update.bundle"), "lua_update.bundle");
    EXPECT_EQ(PackInstaller::SafeEntryPath("a..b/c"), "a..b/c");
    EXPECT_EQ(PackInstaller::SafeEntryPath("sub/version.txt"), "sub/version.txt");
    EXPECT_EQ(PackInstaller::SafeEntryPath("version.txt.bak"), "version.txt.bak");
    EXPECT_EQ(PackInstaller::SafeEntryPath("a/.hotupdate-journal"), "a/.hotupdate-journal");
    for (const char* bad :
         {"", "/", "/etc/x", "../x", "a/../../x", "a/..", "./x", "a//b", "C:/x", "c:x", "a\\b", "a\nb",
          ".hotupdate-staging/x", ".hotupdate-journal", ".HotUpdate-Journal", "version.txt", "Version.TXT",
          "version.txt.tmp", "version.txt/"})
        EXPECT_FALSE(PackInstaller::SafeEntryPath(bad)) << bad;
}

struct Interrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PackInstallerTest : public Testing::HotUpdateTest {
protected:
    void TearDown() override {
        PackInstaller::s_afterMoveForTests = nullptr;
        PackInstaller::s_beforeRecoveredMoveForTests = nullptr;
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
        PackInstaller::s_afterMoveForTests = [&](std::size_t moved) {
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
        PackInstaller::s_afterMoveForTests = nullptr;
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

// A process killed inside an atomic write leaves its temporary; the next start clears both kinds.
TEST_F(PackInstallerTest, TemporariesOfAKilledWriteAreRemovedAtTheNextStart) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    const std::string journalTemp = std::string(PackInstaller::kJournalFile) + ".tmp";
    dir.Write("data/hollin/update/version.txt.tmp", "9.9");
    dir.Write("data/hollin/update/" + journalTemp, "{\"resVersion\":");
    Restart();
    EXPECT_FALSE(fs::exists(UpdateFolder() + "version.txt.tmp"));
    EXPECT_FALSE(fs::exists(UpdateFolder() + journalTemp));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a3"}}));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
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

// A move the system refuses, as an unwritable folder of the update folder does.
void RefuseMove(std::size_t moved, std::size_t at) {
    if (moved == at) throw Engine::Files::FileError("cannot move a file to", "update/b/c.txt", EACCES);
}

// A commit stopped after its journal, then a retry that stopped during extraction: the retry's Open
// finishes the first move before it empties staging, so the journal never meets a partial staging.
TEST_F(PackInstallerTest, OpenSettlesAPendingJournalBeforeStaging) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    const Files v4 = {{"a.txt", "a4"}, {"b.txt", "b4"}, {"c.txt", "c4"}};
    const PackInfo p4 = Stage("p4", "1.0.0.4", v4);
    PackInstaller::s_afterMoveForTests = [](std::size_t moved) { RefuseMove(moved, 1); };
    {
        PackInstaller installer(DataFolder(), p4);
        installer.Open();
        while (!installer.done())
            installer.ExtractNext();
        EXPECT_THROW(
            installer.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); }),
            PackError);
        installer.Discard();
    }
    PackInstaller::s_afterMoveForTests = nullptr;
    ASSERT_TRUE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
    {
        PackInstaller retry(DataFolder(), p4);
        retry.Open();
        retry.ExtractNext();
        retry.Discard();
    }
    Restart();
    EXPECT_EQ(UpdateFiles(), v4);
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder));
}

// A pack must not write the files the installer and the version manager keep in the update folder:
// a "version.txt" moved first and then interrupted used to stay the cached version for good.
TEST_F(PackInstallerTest, PackHoldingTheInstallersOwnNamesFails) {
    int n = 0;
    for (const char* name : {"version.txt", "VERSION.txt", "version.txt.tmp", ".hotupdate-journal",
                             ".hotupdate-staging/a.txt"}) {
        SCOPED_TRACE(name);
        events = {};
        const PackInfo bad =
            AddPack("own" + std::to_string(n++), "1.0.0.3", {{name, "9.9.9.9"}, {"z.txt", "z"}});
        WriteList({Entry("1.0.0.0", {bad})});
        Testing::LogCapture log;
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, "has a name the installer keeps for its own files"));
        EXPECT_TRUE(UpdateFiles().empty());
        EXPECT_FALSE(fs::exists(UpdateFolder() + "version.txt"));
        Restart();
        EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.2");
    }
}

// The commit fails after its journal and one move (the folder "b" takes no files); the recovery at the
// next starts cannot finish either at first. Every start goes on with the old version and one error line,
// every update attempt reports its error, and once the folder takes the files the install completes.
TEST_F(PackInstallerTest, MoveThatCannotFinishIsRetriedNeverEscapes) {
    const Files v3 = {{"a.txt", "a3"}, {"b/c.txt", "c3"}};
    const Files v4 = {{"a.txt", "a4"}, {"b/c.txt", "c4"}, {"d.txt", "d4"}};
    Install(Stage("p3", "1.0.0.3", v3));
    const PackInfo p4 = AddPack("p4", "1.0.0.4", v4);
    WriteList({Entry("1.0.0.0", {p4})});

    PackInstaller::s_afterMoveForTests = [](std::size_t moved) { RefuseMove(moved, 1); };
    PackInstaller::s_beforeRecoveredMoveForTests = [](const std::string& relative) {
        if (relative == "b/c.txt") RefuseMove(1, 1);
    };
    {
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    }
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
    // Two files are in place already: the pack stays until the rest are.
    EXPECT_TRUE(fs::exists(DataFolder() + p4.md5Lower()));
    PackInstaller::s_afterMoveForTests = nullptr;

    for (int start = 0; start < 2; ++start) {
        Testing::LogCapture log;
        ASSERT_NO_THROW(Restart());
        EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
        EXPECT_TRUE(log.Contains(Engine::LogType::Error,
                                 "cannot complete the interrupted install of resources "
                                 "1.0.0.4, the next start or update tries again"));
        EXPECT_TRUE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
    }
    // The update itself meets the pending move first and reports that it cannot go on.
    events = {};
    {
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    }
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");

    PackInstaller::s_beforeRecoveredMoveForTests = nullptr;
    events = {};
    {
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("done"));
    }
    EXPECT_EQ(UpdateFiles(), v4);
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
    EXPECT_FALSE(fs::exists(DataFolder() + p4.md5Lower()));
    Restart();
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
    EXPECT_EQ(UpdateFiles(), v4);
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kJournalFile));
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder));
}

}  // namespace
