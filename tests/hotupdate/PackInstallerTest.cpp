#include "hotupdate/PackInstaller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "HotUpdateFixture.h"
#include "engine/crypto/Md5.h"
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
        PackInstaller::s_beforeStagingRemovedForTests = nullptr;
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

// Killed once the install is complete but before its staging folder was emptied, with the pack file
// still beside it: the next start finds a finished install and removes the staging, not keeping it for a
// pack that is installed already.
TEST_F(PackInstallerTest, StagingLeftByAKillAfterTheInstallGoesAtTheNextStart) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    const PackInfo p4 = Stage("p4", "1.0.0.4", {{"a.txt", "a4"}, {"b.txt", "b4"}});
    PackInstaller::s_beforeStagingRemovedForTests = [] { throw Interrupted("killed"); };
    EXPECT_THROW(Install(p4), Interrupted);
    PackInstaller::s_beforeStagingRemovedForTests = nullptr;
    const std::string staging = UpdateFolder() + PackInstaller::kStagingFolder;
    ASSERT_TRUE(fs::exists(staging));
    ASSERT_TRUE(fs::exists(DataFolder() + p4.md5Lower()));
    Restart();
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a4"}, {"b.txt", "b4"}}));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
}

// An extraction stopped before its journal leaves the update folder as it was; what it staged stays
// beside it for the next attempt, as long as its pack file waits too.
TEST_F(PackInstallerTest, ExtractionWithoutJournalStaysOutOfTheUpdateFolder) {
    Install(Stage("p3", "1.0.0.3", {{"a.txt", "a3"}}));
    const PackInfo p4 = Stage("p4", "1.0.0.4", {{"a.txt", "a4"}, {"b.txt", "b4"}});
    {
        PackInstaller installer(DataFolder(), p4);
        installer.Open();
        installer.ExtractNext();
    }
    const std::string staging = UpdateFolder() + PackInstaller::kStagingFolder;
    EXPECT_TRUE(fs::exists(staging + "/a.txt"));
    Restart();
    Files outside = UpdateFiles();
    std::erase_if(outside,
                  [](const auto& file) { return file.first.starts_with(PackInstaller::kStagingFolder); });
    EXPECT_EQ(outside, (Files{{"a.txt", "a3"}}));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
    // The complete pack file stays, so the next attempt needs no download, and so does its staging.
    EXPECT_TRUE(fs::exists(DataFolder() + p4.md5Lower()));
    EXPECT_TRUE(fs::exists(staging + "/a.txt"));
    // Without its pack file the staging has nothing to go on with.
    fs::remove(DataFolder() + p4.md5Lower());
    Restart();
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a3"}}));
}

// The pack of the resume tests: folders, nested files and an empty file.
const std::vector<std::pair<std::string, std::string>> kResumeEntries = {
    {"a.txt", "alpha"}, {"d/", ""},        {"d/b.txt", "bravo"}, {"d/e/", ""},
    {"d/e/c.txt", "c"}, {"empty.txt", ""}, {"y.txt", "yankee"},  {"z.bin", std::string(5000, 'z')},
};
const Files kResumeFiles = {{"a.txt", "alpha"}, {"d/b.txt", "bravo"}, {"d/e/c.txt", "c"},
                            {"empty.txt", ""},  {"y.txt", "yankee"},  {"z.bin", std::string(5000, 'z')}};

// Extracting k entries, then a new installer as after a kill: the next Open keeps those k and only the
// rest are extracted; the installed tree is the pack's, byte for byte.
TEST_F(PackInstallerTest, AnInterruptedUnpackGoesOnWhereItStopped) {
    const std::string bytes = Testing::RawZip(kResumeEntries);
    const std::size_t n = kResumeEntries.size();
    for (std::size_t k = 0; k <= n; ++k) {
        SCOPED_TRACE(k);
        fs::remove_all(UpdateFolder());
        const PackInfo p = AddRawPack("resume", "1.0.0.3", bytes);
        dir.Write("data/hollin/" + p.md5Lower(), bytes);
        {
            PackInstaller first(DataFolder(), p);
            first.Open();
            for (std::size_t i = 0; i < k; ++i)
                EXPECT_TRUE(first.ExtractNext());
        }
        Restart();
        Testing::LogCapture log;
        PackInstaller next(DataFolder(), p);
        next.Open();
        EXPECT_EQ(next.staged(), k);
        std::size_t extracted = 0;
        while (!next.done())
            extracted += next.ExtractNext() ? 1 : 0;
        EXPECT_EQ(extracted, n - k);
        EXPECT_EQ(next.reused(), k);
        EXPECT_EQ(log.Contains(Engine::LogType::Log, "entries were staged before"), k > 0);
        next.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); });
        EXPECT_EQ(UpdateFiles(), kResumeFiles);
        EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
        EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder));
        VersionMgr::instance().UpdateResVersion("1.0.0.2");
    }
}

// What changed between the runs decides how much of staging is kept: never a file that does not match.
TEST_F(PackInstallerTest, StagingThatNoLongerMatchesIsExtractedAgain) {
    const std::string bytes = Testing::RawZip(kResumeEntries);
    const std::string staging = "data/hollin/update/" + std::string(PackInstaller::kStagingFolder) + "/";
    const std::string record = staging + PackInstaller::kStagedFile;
    struct Case {
        const char* name;
        std::function<void(Testing::TempDir&)> change;
        std::size_t kept;  // entries taken from staging
        bool warned;       // a staged file was found changed
    };
    const auto lines = [&](Testing::TempDir& d) {
        std::vector<std::string> out;
        std::istringstream in(d.Read(record));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    const Case cases[] = {
        {"nothing", [](Testing::TempDir&) {}, 6, false},
        // The same size, other bytes: only the digest tells.
        {"a file's bytes", [&](Testing::TempDir& d) { d.Write(staging + "d/b.txt", "BRAVO"); }, 2, true},
        {"a file gone", [&](Testing::TempDir& d) { fs::remove(d / (staging + "d/e/c.txt")); }, 4, true},
        {"a folder become a file",
         [&](Testing::TempDir& d) {
             fs::remove_all(d / (staging + "d/e"));
             d.Write(staging + "d/e", "x");
         },
         3, true},
        // A kill while a line was written leaves it cut short: the entries before it stay.
        {"the last line cut short",
         [&](Testing::TempDir& d) {
             const std::string text = d.Read(record);
             d.Write(record, text.substr(0, text.size() - 5));
         },
         5, false},
        {"a line damaged",
         [&](Testing::TempDir& d) {
             auto l = lines(d);
             l[3] = "{\"i\":2,\"name\":\"d/b.txt\",\"size\":5,\"md5\":12}";
             std::string text;
             for (const std::string& line : l)
                 text += line + "\n";
             d.Write(record, text);
         },
         0, false},
        {"the record gone", [&](Testing::TempDir& d) { fs::remove(d / record); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(UpdateFolder());
        const PackInfo p = AddRawPack("resume", "1.0.0.3", bytes);
        dir.Write("data/hollin/" + p.md5Lower(), bytes);
        {
            PackInstaller first(DataFolder(), p);
            first.Open();
            for (int i = 0; i < 6; ++i)
                first.ExtractNext();
        }
        c.change(dir);
        Restart();
        Testing::LogCapture log;
        PackInstaller next(DataFolder(), p);
        next.Open();
        while (!next.done())
            next.ExtractNext();
        EXPECT_EQ(next.reused(), c.kept);
        EXPECT_EQ(log.Contains(Engine::LogType::Warning, "does not match the pack"), c.warned);
        next.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); });
        EXPECT_EQ(UpdateFiles(), kResumeFiles);
        VersionMgr::instance().UpdateResVersion("1.0.0.2");
    }
}

// Staging belongs to one pack file: another pack starts from an empty staging.
TEST_F(PackInstallerTest, StagingOfAnotherPackIsDiscarded) {
    const PackInfo p4 = Stage("p4", "1.0.0.4", {{"a.txt", "a4"}, {"only4.txt", "x"}});
    const PackInfo p5 = Stage("p5", "1.0.0.5", {{"a.txt", "a5"}, {"b.txt", "b5"}});
    {
        PackInstaller first(DataFolder(), p4);
        first.Open();
        first.ExtractNext();
        first.ExtractNext();
    }
    Restart();
    PackInstaller other(DataFolder(), p5);
    other.Open();
    EXPECT_EQ(other.staged(), 0u);
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder + "/only4.txt"));
    while (!other.done())
        EXPECT_TRUE(other.ExtractNext());
    other.Commit([](const std::string& v) { VersionMgr::instance().UpdateResVersion(v); });
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a5"}, {"b.txt", "b5"}}));
}

// The update after a kill mid-unpack: only the rest is extracted, and the progress starts from what
// was staged.
TEST_F(PackInstallerTest, TheUpdateGoesOnWithTheStagedEntries) {
    Files files;
    for (int i = 0; i < 10; ++i)
        files["f" + std::to_string(i) + ".txt"] = std::string(static_cast<std::size_t>(i + 1), 'x');
    const PackInfo p = Stage("p", "1.0.0.3", files);
    WriteList({Entry("1.0.0.0", {p})});
    {
        PackInstaller first(DataFolder(), p);
        first.Open();
        for (int i = 0; i < 7; ++i)
            first.ExtractNext();
    }
    Restart();
    Testing::LogCapture log;
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("done"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "unpacked 3 of 10 entries; 7 were staged before"));
    EXPECT_EQ(UpdateFiles(), files);
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
    // The unpack's progress: 8/10 (the staged seven and the first extracted) in its first frame, then
    // one entry a frame.
    std::vector<float> unpack;
    for (const auto& [frame, value] : events.progress)
        if (!unpack.empty() || std::abs(value - 0.8f) < 1e-6) unpack.push_back(value);
    EXPECT_THAT(unpack,
                ElementsAre(::testing::FloatEq(0.8f), ::testing::FloatEq(0.9f), ::testing::FloatEq(1.0f)));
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
