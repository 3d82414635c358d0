/*
 * Builds packs from a folder and publishes them into a JSON update list, working on real files in
 * a temporary directory and reading the results back. The pack tests compare archive bytes and
 * entry names, and check which sources are refused. The publishing tests call Publish repeatedly
 * on one list file, so each call depends on the entries left by the calls before it, and their
 * order matters. The list is then read through ParseUpdateList, and for deltas also as raw JSON.
 */
#include "hotupdate/Publishing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/archive/Zip.h"
#include "engine/crypto/Md5.h"
#include "hotupdate/UpdateInfo.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(PublishingTest, PackIsDeterministicWithRelativeNames) {
    Testing::TempDir dir;
    dir.Write("src/b.txt", "bee");
    dir.Write("src/a/c.bundle", "sea");
    dir.Write("src/a/z/deep.txt", "deep");
    EXPECT_EQ(Publishing::BuildPack((dir / "src").string(), (dir / "one.zip").string()), 3u);
    // Moves one file's modification time back five hours, so the byte comparison below fails if
    // timestamps reach the archive.
    fs::last_write_time(dir / "src/b.txt", fs::file_time_type::clock::now() - std::chrono::hours(5));
    Publishing::BuildPack((dir / "src").string(), (dir / "two.zip").string());
    EXPECT_EQ(dir.Read("one.zip"), dir.Read("two.zip"));

    auto reader = Engine::Archive::ZipReader::OpenFile((dir / "one.zip").string());
    std::vector<std::string> names;
    for (const auto& e : reader->entries())
        names.push_back(e.name);
    // Names are relative to src, use forward slashes and are sorted by whole path, not in the
    // order written. The folders a and a/z get no entries of their own, which agrees with the
    // count of 3 above.
    EXPECT_EQ(names, (std::vector<std::string>{"a/c.bundle", "a/z/deep.txt", "b.txt"}));

    // Comes last because the link stays in src, and every later build from that folder would throw
    // too.
    fs::create_symlink("/etc/passwd", dir / "src/link");
    EXPECT_THROW(Publishing::BuildPack((dir / "src").string(), (dir / "three.zip").string()),
                 std::runtime_error);
}

// A pack must not hold the files a client's installer keeps in its update folder for itself.
TEST(PublishingTest, PackOfTheInstallersOwnNamesIsRefused) {
    for (const char* name : {"version.txt", "Version.txt", "version.txt.tmp", ".hotupdate-journal",
                             ".hotupdate-staging/a.txt"}) {
        SCOPED_TRACE(name);
        // A new directory for each name leaves exactly one reserved name in the source, so an
        // earlier case cannot cause the refusal.
        Testing::TempDir dir;
        dir.Write("src/a.txt", "a");
        dir.Write(std::string("src/") + name, "9.9.9.9");
        // Caught by hand rather than with EXPECT_THROW because the message matters too: a
        // runtime_error for another reason must not pass.
        try {
            Publishing::BuildPack((dir / "src").string(), (dir / "p.zip").string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("a name the client's installer keeps for its own files"),
                      std::string::npos)
                << e.what();
        }
        // A refused build must leave no archive behind that could be published by mistake.
        EXPECT_FALSE(fs::exists(dir / "p.zip"));
    }
    // The same name deeper down is an ordinary file.
    Testing::TempDir dir;
    dir.Write("src/sub/version.txt", "1");
    EXPECT_EQ(Publishing::BuildPack((dir / "src").string(), (dir / "p.zip").string()), 1u);
}

TEST(PublishingTest, PublishCreatesAndReplacesEntries) {
    Testing::TempDir dir;
    dir.Write("p1.zip", "first pack");
    dir.Write("p2.zip", "second pack, longer");
    const std::string list = (dir / "www/update_list.json").string();

    auto r = Publishing::Publish(list, "1.0.0.0", "1.0.0.1", (dir / "p1.zip").string(), "http://h/p1.zip",
                                 std::string("https://store/1"));
    EXPECT_TRUE(r.newApp);
    EXPECT_EQ(r.md5, Engine::Md5::Hex("first pack"));
    Publishing::Publish(list, "1.0.0.0", "1.0.0.2", (dir / "p2.zip").string(), "http://h/p2.zip",
                        std::nullopt);
    r = Publishing::Publish(list, "1.0.0.0", "1.0.0.1", (dir / "p2.zip").string(), "http://h/p1b.zip",
                            std::nullopt);
    EXPECT_TRUE(r.replaced);
    Publishing::Publish(list, "1.1.0.0", "1.1.0.1", (dir / "p1.zip").string(), "http://h/x.zip",
                        std::string("s2"));

    const auto parsed = ParseUpdateList(Testing::ReadFile(list));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].appUrl, "https://store/1");
    ASSERT_EQ(parsed[0].updateList.size(), 2u);
    EXPECT_EQ(parsed[0].updateList[0].url, "http://h/p1b.zip");
    // 19 bytes, the size of p2.zip; the 10 of "first pack" would mean the replacement kept the old
    // size.
    EXPECT_EQ(parsed[0].updateList[0].size,
              static_cast<std::int32_t>(std::string("second pack, longer").size()));
    EXPECT_EQ(parsed[1].appVersion, "1.1.0.0");

    dir.Write("www/update_list.json", "{broken");
    EXPECT_THROW(
        Publishing::Publish(list, "1.0.0.0", "1.0.0.3", (dir / "p1.zip").string(), "u", std::nullopt),
        std::runtime_error);
    // A list that cannot be parsed is left byte for byte as it was, not overwritten with a new
    // one.
    EXPECT_EQ(dir.Read("www/update_list.json"), "{broken");
    EXPECT_THROW(Publishing::Publish(list, "one", "1.0.0.3", (dir / "p1.zip").string(), "u", std::nullopt),
                 std::runtime_error);
}

// A delta is listed under its pack with its size and MD5, one per base version; a client that knows no
// deltas reads the list as before.
TEST(PublishingTest, ADeltaIsListedBesideItsPackAndTheListStaysReadable) {
    Testing::TempDir dir;
    dir.Write("full.zip", "the whole pack");
    dir.Write("d0.zip", "delta from 1.0.0.0");
    dir.Write("d1.zip", "delta from 1.0.0.1, longer");
    const std::string list = (dir / "update_list.json").string();
    const std::string full = (dir / "full.zip").string();
    // The delta names its base version, its local file and its address, in that order. Its digest
    // is returned apart from the pack's.
    auto r = Publishing::Publish(list, "1.0.0.0", "1.0.0.2", full, "packs/full.zip", std::nullopt,
                                 Publishing::Delta{"1.0.0.0", (dir / "d0.zip").string(), "packs/d0.zip"});
    EXPECT_EQ(r.deltaMd5, Engine::Md5::Hex("delta from 1.0.0.0"));
    Publishing::Publish(list, "1.0.0.0", "1.0.0.2", full, "packs/full.zip", std::nullopt,
                        Publishing::Delta{"1.0.0.1", (dir / "d1.zip").string(), "packs/d1.zip"});
    // The same base again replaces its delta; a publish without one keeps those listed.
    Publishing::Publish(list, "1.0.0.0", "1.0.0.2", full, "packs/full.zip", std::nullopt,
                        Publishing::Delta{"1.0.0.0", (dir / "d1.zip").string(), "packs/d0b.zip"});
    Publishing::Publish(list, "1.0.0.0", "1.0.0.2", full, "packs/full.zip", std::nullopt);

    const auto json = nlohmann::json::parse(Testing::ReadFile(list));
    const auto& deltas = json[0]["updateList"][0]["deltas"];
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0]["fromResVersion"], "1.0.0.1");
    EXPECT_EQ(deltas[1]["fromResVersion"], "1.0.0.0");
    EXPECT_EQ(deltas[1]["url"], "packs/d0b.zip");
    // 26 bytes, from d1.zip; the delta first listed for this base had 18, so the size was replaced
    // along with the address.
    EXPECT_EQ(deltas[1]["size"], static_cast<int>(std::string("delta from 1.0.0.1, longer").size()));

    const auto parsed = ParseUpdateList(Testing::ReadFile(list));
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].updateList.size(), 1u);
    // The address and digest are still those of the full pack, so listing deltas does not disturb
    // what this parser reads.
    EXPECT_EQ(parsed[0].updateList[0].url, "packs/full.zip");
    EXPECT_EQ(parsed[0].updateList[0].md5, Engine::Md5::Hex("the whole pack"));

    // A delta from the pack's own version or a newer one, or without an address, changes nothing.
    const std::string before = Testing::ReadFile(list);
    // In order: the base equals the pack's version, the base is newer, the address is empty, and
    // the delta file does not exist.
    for (const Publishing::Delta& bad : {Publishing::Delta{"1.0.0.2", (dir / "d0.zip").string(), "u"},
                                         Publishing::Delta{"1.0.0.3", (dir / "d0.zip").string(), "u"},
                                         Publishing::Delta{"1.0.0.1", (dir / "d0.zip").string(), ""},
                                         Publishing::Delta{"1.0.0.1", (dir / "none.zip").string(), "u"}}) {
        EXPECT_THROW(
            Publishing::Publish(list, "1.0.0.0", "1.0.0.2", full, "packs/full.zip", std::nullopt, bad),
            std::runtime_error)
            << bad.from << " " << bad.url;
        // Compared after each case with the text read once before the loop, so even a partial
        // write by one refused publish would show.
        EXPECT_EQ(Testing::ReadFile(list), before);
    }
}

}  // namespace
