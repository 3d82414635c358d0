/*
 * Runs the updater against a list and packs in a temporary web folder, and checks the reported
 * outcomes, the requests made, and the files and version left on disk. A test usually writes packs
 * and list, calls Restart when it needs other settings, makes an updater and lets Run step it
 * until it reports an outcome. Run starts the updater again unless told not to, so a second Run on
 * the same updater is a retry and its outcome is added to the earlier ones, while a new updater
 * begins with an empty record. Requests go to an in-memory web by default, or to a local server
 * where real connections matter.
 */
#include "hotupdate/HotUpdater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "HotUpdateFixture.h"
#include "TestCerts.h"
#include "engine/archive/Zip.h"
#include "engine/crypto/Ed25519.h"
#include "hotupdate/PackInstaller.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Testing::Files;
using ::testing::IsEmpty;

namespace {

class HotUpdaterTest : public Testing::HotUpdateTest {};

// Checks which outcome and which packs follow from a list. The pack addresses cannot be reached,
// so a list with packs to fetch ends in a connection error with the plan still there to be read.
TEST_F(HotUpdaterTest, DecisionTable) {
    // Running application 1.0.0.0 with resources 1.0.0.2.
    const PackInfo p1{"1.0.0.1", std::string(32, 'a'), 10, "http://127.0.0.1:1/p1"};
    const PackInfo p3{"1.0.0.3", std::string(32, 'b'), 10, "http://127.0.0.1:1/p3"};
    const PackInfo p4{"1.0.0.4", std::string(32, 'c'), 10, "http://127.0.0.1:1/p4"};
    struct Case {
        const char* name;
        std::vector<nlohmann::json> list;
        // "weak" is an optional application update and "force" one that cannot be skipped.
        // "nothing" means neither an application nor a pack is newer.
        std::string outcome;
        // The address of the newest application, or none when the list has no newer one.
        std::optional<std::string> url;
        std::vector<std::string> packs;  // planned, in the order they are fetched
    };
    const Case cases[] = {
        {"newer and own entry",
         {Entry("1.0.0.0", {}, "own"), Entry("1.1.0.0", {}, "new")},
         "weak",
         "new",
         {}},
        {"only newer, highest address wins",
         {Entry("1.1.0.0", {}, "a"), Entry("1.2.0.0", {}, "b"), Entry("1.0.0.10", {}, "c")},
         "force",
         "b",
         {}},
        {"numeric components",
         {Entry("1.0.0.9", {}, "nine"), Entry("1.0.0.10", {}, "ten")},
         "force",
         "ten",
         {}},
        {"empty list", {}, "nothing", std::nullopt, {}},
        {"running newer than every entry", {Entry("0.9.0.0", {p3})}, "nothing", std::nullopt, {}},
        {"own entry with nothing newer", {Entry("1.0.0.0", {p1})}, "nothing", std::nullopt, {}},
        {"packs newer than the resources",
         {Entry("1.0.0.0", {p4, p1, p3})},
         "error:ConnectionError",
         std::nullopt,
         {"1.0.0.3", "1.0.0.4"}},
        {"several own entries add up",
         {Entry("1.0.0.0", {p4}), Entry("1.0.0.0", {p3})},
         "error:ConnectionError",
         std::nullopt,
         {"1.0.0.3", "1.0.0.4"}},
        {"newer, own entry with packs",
         {Entry("1.0.0.0", {p3}), Entry("2.0.0.0", {}, "two")},
         "weak",
         "two",
         {"1.0.0.3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteList(c.list);
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre(c.outcome));
        // The plan is already complete when an optional update is reported, so declining it can go
        // straight on to the packs.
        EXPECT_EQ(updater->m_fullAppUpdateUrl, c.url);
        std::vector<std::string> planned;
        for (const PackInfo& p : updater->m_packList)
            planned.push_back(p.resVersion);
        EXPECT_EQ(planned, c.packs);
    }
}

TEST_F(HotUpdaterTest, OptionalUpdateDeclinedGoesOnWithThePacks) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "three"}});
    WriteList({Entry("1.0.0.0", {p3}), Entry("1.1.0.0", {}, "https://store.example.com/new")});
    auto updater = NewUpdater();
    // The run stops at "weak" and waits for a choice. Opening the address does not make that
    // choice: the update goes on only with DoNextTime.
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("weak"));
    std::string opened;
    Engine::Application::SetOpenURLHandler([&](const std::string& url) { opened = url; });
    updater->DoFullAppUpdate();
    EXPECT_EQ(opened, "https://store.example.com/new");

    updater->DoNextTime();
    // false keeps Run from starting over, which would read the list again and report "weak" a
    // second time.
    ASSERT_TRUE(Run(*updater, false));
    EXPECT_THAT(events.calls, ElementsAre("weak", "done"));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "three"}}));
}

TEST_F(HotUpdaterTest, InstallsNewerPacksInOrderWithPerPackProgress) {
    const PackInfo p1 = AddPack("p1", "1.0.0.1", {{"old.txt", "never"}});
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "a3"}, {"dir/b.txt", "b3"}, {"c.txt", "c3"}});
    // It shares a.txt with p3, so the final content shows the order: "a4" is left only if p4 went
    // in after p3, although the list names p4 first.
    const PackInfo p4 = AddPack("p4", "1.0.0.4", {{"a.txt", "a4"}, {"dir/d.txt", "d4"}});
    WriteList({Entry("1.0.0.0", {p4, p1, p3})});
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));

    EXPECT_THAT(events.calls, ElementsAre("done"));
    EXPECT_EQ(RequestsFor("/packs/p1.zip"), 0);
    EXPECT_EQ(RequestsFor("/packs/p3.zip"), 1);
    EXPECT_EQ(RequestsFor("/packs/p4.zip"), 1);
    EXPECT_EQ(UpdateFiles(),
              (Files{{"a.txt", "a4"}, {"dir/b.txt", "b3"}, {"c.txt", "c3"}, {"dir/d.txt", "d4"}}));
    EXPECT_EQ(Testing::ReadFile(UpdateFolder() + "version.txt"), "1.0.0.4");
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
    // A downloaded pack is kept under its MD5 in lower case while it is needed and is deleted once
    // installed.
    EXPECT_FALSE(fs::exists(DataFolder() + p3.md5Lower()));
    EXPECT_FALSE(fs::exists(DataFolder() + p4.md5Lower()));
    EXPECT_FALSE(fs::exists(UpdateFolder() + PackInstaller::kStagingFolder));

    // The three unpacking steps of the first pack: 1/3, 2/3, 1 in consecutive frames.
    auto third = std::find_if(events.progress.begin(), events.progress.end(),
                              [](const auto& p) { return std::abs(p.second - 1.0f / 3) < 1e-6; });
    ASSERT_NE(third, events.progress.end());
    // The two entries after the first third are read below, so they have to exist.
    ASSERT_GE(events.progress.end() - third, 3);
    EXPECT_FLOAT_EQ(third[1].second, 2.0f / 3);
    EXPECT_FLOAT_EQ(third[2].second, 1.0f);
    // Each progress entry pairs a frame number with a value. Consecutive frames show that one file
    // of the pack is unpacked per frame.
    EXPECT_EQ(third[1].first, third[0].first + 1);
    EXPECT_EQ(third[2].first, third[0].first + 2);

    const std::vector<std::string> perPack = {"正在下载更新包，请稍等...", "正在校验文件，请稍等...",
                                              "正在解压文件，请稍等..."};
    std::vector<std::string> expected = perPack;
    expected.insert(expected.end(), perPack.begin(), perPack.end());
    // The downloading tip comes once more after the last pack, so two packs give 2 * 3 + 1 = 7
    // tips.
    expected.push_back("正在下载更新包，请稍等...");
    EXPECT_EQ(events.tips, expected);

    // A second start finds nothing to do.
    Restart();
    auto again = NewUpdater();
    ASSERT_TRUE(Run(*again));
    EXPECT_THAT(events.calls, ElementsAre("nothing"));
}

TEST_F(HotUpdaterTest, CorruptedCopyIsDeletedAndFetchedAgain) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", std::string(20000, 'x')}});
    WriteList({Entry("1.0.0.0", {p3})});
    std::string corrupt = dir.Read("www/packs/p3.zip");
    // Flipping one bit in the middle leaves the size as listed, so only the MD5 check can tell the
    // copy is bad.
    corrupt[corrupt.size() / 2] ^= 0x20;
    // Served for the first request alone. The second one gets the good file, which makes the two
    // requests counted below.
    web->Once(p3.url, corrupt);
    Testing::LogCapture log;
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("done"));
    EXPECT_EQ(RequestsFor("/packs/p3.zip"), 2);
    for (const auto& r : web->requests())
        EXPECT_EQ(r.range, "") << "the bad copy was resumed instead of fetched again";
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "MD5校验不通过，重新下载"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "MD5校验，ok: False"));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", std::string(20000, 'x')}}));
}

TEST_F(HotUpdaterTest, CopyThatNeverMatchesIsGivenUpAfterThreeAttempts) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", std::string(20000, 'x')}});
    WriteList({Entry("1.0.0.0", {p3})});
    std::string corrupt = dir.Read("www/packs/p3.zip");
    corrupt[corrupt.size() / 2] ^= 0x20;
    // Unlike Once, this answer stays for every request until it is removed, so no attempt can
    // succeed.
    web->Set(p3.url, corrupt);
    Testing::LogCapture log;
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    EXPECT_EQ(RequestsFor("/packs/p3.zip"), HotUpdater::kMaxMd5Attempts);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "failed its MD5 check 3 times"));
    EXPECT_FALSE(fs::exists(DataFolder() + p3.md5Lower()));
    // A pack that fails its check is never unpacked, so the update folder stays empty.
    EXPECT_THAT(UpdateFiles(), IsEmpty());

    // The retry starts from the list with a fresh count, and a good copy is then taken.
    web->Remove(p3.url);
    web->Once(p3.url, corrupt);
    // One bad and one good copy add two requests. If the count of failed checks were carried over
    // from the first run, that bad copy would end this run as well.
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError", "done"));
    EXPECT_EQ(RequestsFor("/packs/p3.zip"), HotUpdater::kMaxMd5Attempts + 2);
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", std::string(20000, 'x')}}));
}

TEST_F(HotUpdaterTest, PackBodyLongerThanListedFailsWithoutGrowingTheFile) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "three"}});
    WriteList({Entry("1.0.0.0", {p3})});
    // A server that keeps sending past the listed size.
    Engine::MemoryHttpResponse endless(dir.Read("www/packs/p3.zip") + std::string(1 << 20, 'z'));
    // With no length announced, the surplus cannot be seen from the headers. It shows only as the
    // 4096-byte pieces come in, about 1 MB more than the list allows.
    endless.contentLength = -1;
    endless.chunkSize = 4096;
    web->Set(p3.url, endless);
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    EXPECT_FALSE(fs::exists(DataFolder() + p3.md5Lower()));
    // Bytes past the listed size must not push the bar beyond full.
    for (const auto& [frame, value] : events.progress)
        EXPECT_LE(value, 1.0f) << "frame " << frame;
    EXPECT_THAT(UpdateFiles(), IsEmpty());
}

TEST_F(HotUpdaterTest, UnusableSettingStopsTheUpdateNamingIt) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "three"}});
    WriteList({Entry("1.0.0.0", {p3})});
    // Values of the wrong type, or numbers that cannot be held: 18446744073709551615 is 2^64 - 1,
    // one step past any unsigned 64-bit range and twice what a signed one takes. Large values that
    // do fit are a different case, covered by the next test.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"HotUpdateResponseTimeoutMs", "fast"},
        {"HotUpdateResponseTimeoutMs", 18446744073709551615u},
        {"HotUpdateStallTimeoutMs", 1e30},
        {"HotUpdateListTimeoutMs", nlohmann::json::array({1})},
        {"HttpCaFile", nlohmann::json::array({"x"})},
        {"WebUrl", 42},  // read when the updater is made, reported by its Init like the rest
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        Restart({{key, value}});
        // The record of requests outlives Restart, so it is emptied here for the check at the end
        // of the case.
        web->ClearRequests();
        auto updater = NewUpdater();  // Init reports at once
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
        // The message has to carry the setting's name in quotes, so that whoever reads it knows
        // which value to correct.
        EXPECT_THAT(updater->settingsError(), ::testing::HasSubstr(std::string("\"") + key + "\""));
        updater->Start();  // the start that follows Init does not report it twice
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
        updater->Start();  // a retry reports it again
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError", "error:DataProcessingError"));
        EXPECT_THAT(web->requests(), IsEmpty());
    }
}

TEST_F(HotUpdaterTest, HugeTimeoutsAreTakenAsTheLongest) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "three"}});
    WriteList({Entry("1.0.0.0", {p3})});
    // The largest signed 64-bit number is still a valid setting. It is cut down to the longest
    // timeout the HTTP layer takes rather than refused.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    for (auto net : {Net::Memory, Net::Live}) {
        fs::remove_all(UpdateFolder());
        Restart({{"HotUpdateResponseTimeoutMs", huge},
                 {"HotUpdateStallTimeoutMs", huge},
                 {"HotUpdateListTimeoutMs", huge}});
        auto updater = NewUpdater(net);
        EXPECT_TRUE(updater->settingsError().empty());
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("done"));
        EXPECT_EQ(Downloader::options().stallTimeoutMs, Engine::kHttpMaxTimeoutMs);
    }
}

TEST_F(HotUpdaterTest, ListThatTricklesInIsBoundedAsAWhole) {
    // Valid, but 40 KB that a slow server sends in 4 KB pieces 400 ms apart: about 4 s in all.
    nlohmann::json list = nlohmann::json::array();
    list.push_back(Entry("1.0.0.0", {}));
    // Trailing spaces make the answer long without making the JSON invalid, so time is the one
    // thing that can fail here.
    dir.Write("www/update_list.json", list.dump() + std::string(40000, ' '));
    server->SetChunkDelayMs(400);
    // Each gap of 400 ms is below this limit of 1000 ms, so a timeout that began anew with every
    // piece would never strike. Only a limit on the whole request does.
    Restart({{"HotUpdateListTimeoutMs", 1000}});
    auto updater = NewUpdater(Net::Live);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run(*updater));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_THAT(events.calls, ElementsAre("error:ConnectionError"));
    // Between the limit of 1 s and the 4 s of the full answer, with room for a slow machine.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST_F(HotUpdaterTest, RetryAfterAFailedSecondPackKeepsTheFirst) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "a3"}});
    const PackInfo p4 = AddPack("p4", "1.0.0.4", {{"b.txt", "b4"}});
    const PackInfo p5 = AddPack("p5", "1.0.0.5", {{"c.txt", "c5"}});
    const std::string p4Bytes = dir.Read("www/packs/p4.zip");
    // The middle pack is missing on the server. For a pack this is reported as a connection error,
    // while a missing list gives a protocol error.
    fs::remove(dir / "www/packs/p4.zip");
    WriteList({Entry("1.0.0.0", {p3, p4, p5})});
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:ConnectionError"));
    // The version is saved after each pack, not at the end, so the first pack counts as installed
    // although the run failed.
    EXPECT_EQ(Testing::ReadFile(UpdateFolder() + "version.txt"), "1.0.0.3");

    dir.Write("www/packs/p4.zip", p4Bytes);
    ASSERT_TRUE(Run(*updater));  // the retry: Start again on the same updater
    EXPECT_THAT(events.calls, ElementsAre("error:ConnectionError", "done"));
    EXPECT_EQ(RequestsFor("/packs/p3.zip"), 1);
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "a3"}, {"b.txt", "b4"}, {"c.txt", "c5"}}));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.5");
}

TEST_F(HotUpdaterTest, DroppedDownloadResumesOnRetry) {
    // Filled with pseudo-random bytes from a fixed seed, so the content is the same in every run.
    std::string big(300000, '\0');
    std::uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1664525u + 1013904223u;  // does not compress, so the pack stays this large
        c = static_cast<char>(x >> 24);
    }
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"big.bin", big}});
    WriteList({Entry("1.0.0.0", {p3})});
    // Cuts the connection once, after 100000 bytes of a pack of roughly 300000. The next request
    // for it is served in full.
    server->DropAfter(100000, 1, "/packs/p3.zip");
    auto updater = NewUpdater(Net::Live);
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    // The partial file is kept after the failure. Its size may be below 100000, as bytes can be
    // lost when the connection drops, so the exact value is read here for the check of the resume.
    const auto kept = fs::file_size(DataFolder() + p3.md5Lower());
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 100000u);

    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError", "done"));
    // The retry asks for the rest from the first missing byte, and status 206 shows that the
    // server sent just that part.
    EXPECT_EQ(server->requests().back().range, "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(server->requests().back().status, 206);
    EXPECT_EQ(UpdateFiles(), (Files{{"big.bin", big}}));
}

TEST_F(HotUpdaterTest, EntriesLeavingTheUpdateFolderFailThePack) {
    // Ways to name a file outside the folder: parent steps, absolute paths, a drive letter and
    // backslashes. The last two names stay inside it and are refused all the same: one has an
    // empty path part, the other is the name of a journal file.
    const std::vector<std::string> hostile = {"../evil.txt",       "/tmp/evil.txt",   "C:/evil.txt",
                                              "a/../../evil.txt",  "a\\..\\evil.txt", "a//b.txt",
                                              ".hotupdate-journal"};
    int n = 0;
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        // A new pack name for each case, so no case is served the file of another.
        const std::string pack = "bad" + std::to_string(n++);
        const PackInfo bad =
            AddRawPack(pack, "1.0.0.3", Testing::RawZip({{"good.txt", "fine"}, {name, "evil"}}));
        WriteList({Entry("1.0.0.0", {bad})});
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
        // Even good.txt, which comes before the bad entry, must not be left behind: a pack is
        // installed as a whole or not at all.
        EXPECT_THAT(UpdateFiles(), IsEmpty());
        EXPECT_FALSE(fs::exists(DataFolder() + "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "data" / "evil.txt"));
        EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.2");
        EXPECT_FALSE(fs::exists(UpdateFolder() + "version.txt"));
    }
}

TEST_F(HotUpdaterTest, SymbolicLinkEntryFailsThePack) {
    // 0120777 is the Unix mode of a symbolic link with full permissions, and the content of such
    // an entry is the path it points to.
    const PackInfo bad =
        AddRawPack("link", "1.0.0.3",
                   Testing::RawZip({{"good.txt", "fine"}, {"link", "/etc/passwd"}}, {{"link", 0120777u}}));
    WriteList({Entry("1.0.0.0", {bad})});
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    EXPECT_THAT(UpdateFiles(), IsEmpty());
}

TEST_F(HotUpdaterTest, StalePartialFilesGoWhenTheListIsRead) {
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", std::string(5000, 'a')}});
    WriteList({Entry("1.0.0.0", {p3})});
    // Named like the MD5 of a pack, but no entry in the list has it, so it counts as left over
    // from an earlier list.
    const std::string stale = DataFolder() + std::string(32, 'e');
    dir.Write("data/hollin/" + std::string(32, 'e'), "left over");
    // Not named like a pack, so the cleaning has to leave it alone.
    dir.Write("data/hollin/notes.txt", "not a pack");
    // The first 100 bytes of a pack that is still listed. They survive the cleaning, and the
    // download goes on from byte 100.
    dir.Write("data/hollin/" + p3.md5Lower(), dir.Read("www/packs/p3.zip").substr(0, 100));
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("done"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(DataFolder() + "notes.txt"));
    EXPECT_EQ(web->requests().back().range, "bytes=100-");
}

TEST_F(HotUpdaterTest, UnusableListIsAReportedFailure) {
    // Text that is not JSON, JSON that is not an array, and an entry that has no more than its
    // version.
    for (const char* text : {"not json", "{}", R"([{"appVersion":"1.0.0.0"}])"}) {
        dir.Write("www/update_list.json", text);
        auto updater = NewUpdater();
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError")) << text;
    }
    fs::remove(dir / "www/update_list.json");
    auto updater = NewUpdater();
    ASSERT_TRUE(Run(*updater));
    // A list the server does not have is reported as a protocol error. The failed connection below
    // is a different kind, and the player sees another text for it.
    EXPECT_THAT(events.calls, ElementsAre("error:ProtocolError"));
    web->Set(UrlOf("update_list.json"),
             Engine::MemoryHttpResponse::Failure(Engine::HttpErrorKind::ConnectionError, "refused"));
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:ProtocolError", "error:ConnectionError"));
}

TEST_F(HotUpdaterTest, HttpsServerMustBeTrusted) {
    const auto certs = Testing::MakeTestCerts(dir / "certs");
    Hollin::UpdateServer tls((dir / "www").string(),
                             Hollin::UpdateServer::Tls{certs.certFile, certs.keyFile});
    tls.Start();
    const PackInfo plain = AddPack("p3", "1.0.0.3", {{"a.txt", "secure"}});
    // The same pack with its size and MD5, only fetched through the HTTPS server.
    PackInfo pack = plain;
    pack.url = tls.baseUrl() + "packs/p3.zip";
    WriteList({Entry("1.0.0.0", {pack})});

    // No CA file is set, so the certificate is not accepted and the request for the list already
    // fails.
    Restart({{"WebUrl", tls.baseUrl()}});
    auto updater = NewUpdater(Net::Live);
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:ConnectionError"));

    // The list over plain HTTP, the pack over HTTPS: the download itself is refused.
    Restart({{"WebUrl", server->baseUrl()}});
    updater = NewUpdater(Net::Live);
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("error:ConnectionError"));

    // With the CA that belongs to the certificate, both the list and the pack come through.
    Restart({{"WebUrl", tls.baseUrl()}, {"HttpCaFile", certs.caFile}});
    updater = NewUpdater(Net::Live);
    ASSERT_TRUE(Run(*updater));
    EXPECT_THAT(events.calls, ElementsAre("done"));
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "secure"}}));
}

}  // namespace

namespace {

// A list served over plain HTTP, or by a mirror someone else controls, could otherwise point the
// client at any pack, scripts included.
TEST_F(HotUpdaterTest, WithAPublicKeySetOnlyAListSignedByItsKeyIsUsed) {
    // The same pack is offered in every case. Only the signature beside the list differs.
    const PackInfo p3 = AddPack("p3", "1.0.0.3", {{"a.txt", "three"}});
    WriteList({Entry("1.0.0.0", {p3})});
    const auto key = Engine::Ed25519::Generate();
    const auto other = Engine::Ed25519::Generate();
    // The signature covers the exact bytes of the file, so it is made from the text as written to
    // disk.
    const std::string list = Testing::ReadFile((dir / "www/update_list.json").string());
    struct Case {
        const char* name;
        std::optional<std::string> signature;  // none: no signature file
        std::string outcome;
        std::string logged;
    };
    // The list changed after signing differs by a single trailing space, which means the same as
    // JSON but no longer matches the signature. The accepted case has to stay last: it installs
    // the pack, and the refused ones expect an empty update folder.
    const Case cases[] = {
        {"unsigned", std::nullopt, "error:DataProcessingError",
         "the update list is refused: it is not signed"},
        {"signed by another key", Engine::Ed25519::Sign(other.privateKeyHex, list),
         "error:DataProcessingError", "its signature does not match the signing key"},
        {"a list changed after signing", Engine::Ed25519::Sign(key.privateKeyHex, list + " "),
         "error:DataProcessingError", "its signature does not match the signing key"},
        {"garbage for a signature", std::string("not a signature"), "error:DataProcessingError",
         "its signature does not match the signing key"},
        {"signed by the key", Engine::Ed25519::Sign(key.privateKeyHex, list), "done", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({{"UpdateListPublicKey", key.publicKeyHex}});
        events = {};
        // Removes the signature left by the previous case, so that "unsigned" really has none.
        fs::remove(dir / "www/update_list.json.sig");
        if (c.signature) dir.Write("www/update_list.json.sig", *c.signature);
        Testing::LogCapture log;
        auto updater = NewUpdater(Net::Live);
        ASSERT_TRUE(Run(*updater));
        EXPECT_THAT(events.calls, ElementsAre(c.outcome));
        // Only refused cases have a message to look for.
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.logged));
            // Refused before anything is fetched.
            EXPECT_EQ(RequestsFor("/packs/p3.zip"), 0);
            EXPECT_EQ(UpdateFiles(), Files{});
        }
    }
    EXPECT_EQ(UpdateFiles(), (Files{{"a.txt", "three"}}));
}

TEST_F(HotUpdaterTest, AMalformedPublicKeyStopsTheUpdateNamingTheSetting) {
    WriteList({});
    // Four hex digits are 2 bytes, while an Ed25519 public key has 32, written as 64 digits.
    Restart({{"UpdateListPublicKey", "abcd"}});
    auto updater = NewUpdater();
    // Reported while the updater is being made, without a Run. No request goes out, so a bad key
    // never leads to an unchecked list being used.
    EXPECT_THAT(events.calls, ElementsAre("error:DataProcessingError"));
    EXPECT_THAT(updater->settingsError(), ::testing::HasSubstr("\"UpdateListPublicKey\""));
    EXPECT_THAT(web->requests(), IsEmpty());
}

}  // namespace
