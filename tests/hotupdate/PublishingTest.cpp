/*
 * Exercises the publisher's side of hot updates: BuildPack zips a source folder, and Publish
 * enters a pack in the JSON update list. The results are read back with ZipReader and
 * ParseUpdateList, so an archive or list that those readers cannot use fails here too. Sources,
 * archives and lists live in temporary folders, and nothing is shared between tests. Within the
 * publishing test the order of calls matters, because each Publish edits the list left by the one
 * before.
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
    // The contents stay the same and only the file time moves, so equal archives prove that
    // modification times do not reach the bytes, and with them the MD5.
    fs::last_write_time(dir / "src/b.txt", fs::file_time_type::clock::now() - std::chrono::hours(5));
    Publishing::BuildPack((dir / "src").string(), (dir / "two.zip").string());
    EXPECT_EQ(dir.Read("one.zip"), dir.Read("two.zip"));

    auto reader = Engine::Archive::ZipReader::OpenFile((dir / "one.zip").string());
    std::vector<std::string> names;
    for (const auto& e : reader->entries())
        names.push_back(e.name);
    // Entries are sorted by their whole relative path, not by the order of creation: b.txt was
    // written first but comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"a/c.bundle", "a/z/deep.txt", "b.txt"}));

    fs::create_symlink("/etc/passwd", dir / "src/link");
    EXPECT_THROW(Publishing::BuildPack((dir / "src").string(), (dir / "three.zip").string()),
                 std::runtime_error);
}

// A pack must not hold the files a client's installer keeps in its update folder for itself.
TEST(PublishingTest, PackOfTheInstallersOwnNamesIsRefused) {
    for (const char* name : {"version.txt", "Version.txt", "version.txt.tmp", ".hotupdate-journal",
                             ".hotupdate-staging/a.txt"}) {
        SCOPED_TRACE(name);
        Testing::TempDir dir;
        dir.Write("src/a.txt", "a");
        dir.Write(std::string("src/") + name, "9.9.9.9");
        try {
            Publishing::BuildPack((dir / "src").string(), (dir / "p.zip").string());
            // Reached only when BuildPack returns normally, which would otherwise let the test
            // pass without checking any message.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("a name the client's installer keeps for its own files"),
                      std::string::npos)
                << e.what();
        }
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

    // Neither the www folder nor the list exists yet, so this first call has to create both.
    auto r = Publishing::Publish(list, "1.0.0.0", "1.0.0.1", (dir / "p1.zip").string(), "http://h/p1.zip",
                                 std::string("https://store/1"));
    EXPECT_TRUE(r.newApp);
    EXPECT_EQ(r.md5, Engine::Md5::Hex("first pack"));
    Publishing::Publish(list, "1.0.0.0", "1.0.0.2", (dir / "p2.zip").string(), "http://h/p2.zip",
                        std::nullopt);
    // Same app and resource version as the first call, so that entry is overwritten in its place:
    // the app keeps two packs, and the first now has the new URL and a size of 19 bytes. Passing
    // no app URL leaves the stored one alone.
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
    EXPECT_EQ(parsed[0].updateList[0].size,
              static_cast<std::int32_t>(std::string("second pack, longer").size()));
    EXPECT_EQ(parsed[1].appVersion, "1.1.0.0");

    dir.Write("www/update_list.json", "{broken");
    EXPECT_THROW(
        Publishing::Publish(list, "1.0.0.0", "1.0.0.3", (dir / "p1.zip").string(), "u", std::nullopt),
        std::runtime_error);
    // An unreadable list is left as it was, since writing a fresh one over it would lose the
    // entries already published.
    EXPECT_EQ(dir.Read("www/update_list.json"), "{broken");
    EXPECT_THROW(Publishing::Publish(list, "one", "1.0.0.3", (dir / "p1.zip").string(), "u", std::nullopt),
                 std::runtime_error);
}

}  // namespace
