/*
 * Exercises text and JSON-list storage in Cache on top of PlayerPrefs, with a new data folder for
 * each test. A list is stored as plain text under one key, so the tests write through one call and
 * inspect the raw text through the other. The last test moves the writes into a child process that
 * is killed, then reads them back in the parent.
 */
#include "config/Cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"
#include "support/Programs.h"
#include "support/TempDir.h"

using Engine::PlayerPrefs;

namespace {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing first makes the store open again under this test's folder instead of carrying on
        // with an earlier test's connection.
        PlayerPrefs::Close();
        Engine::Application::Configure({"/nonexistent-package", dir.str(), "/nonexistent-package/streaming"});
    }
    // TearDown runs before the fixture's members are destroyed, so the store is closed while its
    // folder still exists.
    void TearDown() override { PlayerPrefs::Close(); }

    Testing::TempDir dir;
};

TEST_F(CacheTest, PlainTexts) {
    EXPECT_EQ(Cache::Get("name", "nobody"), "nobody");
    Cache::Set("name", "Hollin");
    EXPECT_EQ(Cache::Get("name", "nobody"), "Hollin");
    Cache::Set("name", "");
    // A stored empty text counts as present, so the default is not returned.
    EXPECT_EQ(Cache::Get("name", "nobody"), "");
    PlayerPrefs::SetInt("number", 3);  // a value of another kind reads as absent
    EXPECT_EQ(Cache::Get("number", "none"), "none");
}

TEST_F(CacheTest, JsonListsKeepOneObjectPerKey) {
    EXPECT_EQ(Cache::JsonGet("list", "a", "none"), "none");
    Cache::JsonSet("list", "a", "1");
    Cache::JsonSet("list", "a", "2");
    Cache::JsonSet("list", "b", "x\"y");
    // The second set of "a" replaced its object in place instead of adding another. The quote is
    // escaped in the stored text and comes back plain from JsonGet.
    EXPECT_EQ(Cache::Get("list", ""), R"([{"a":"2"},{"b":"x\"y"}])");
    EXPECT_EQ(Cache::JsonGet("list", "a", "none"), "2");
    EXPECT_EQ(Cache::JsonGet("list", "b", "none"), "x\"y");
    EXPECT_EQ(Cache::JsonGet("list", "c", "none"), "none");
    Cache::JsonClear("list");
    // Clearing leaves an empty list behind, not an absent key, otherwise the default "" would be
    // returned.
    EXPECT_EQ(Cache::Get("list", ""), "[]");
    EXPECT_EQ(Cache::JsonGet("list", "a", "none"), "none");
}

TEST_F(CacheTest, ListsWrittenBySomethingElse) {
    // Elements that are not objects are passed over; a member that is no string reads as JSON.
    Cache::Set("mixed", R"([3, "s", {"n": 5}, {"a": "first"}, {"a": "second"}])");
    EXPECT_EQ(Cache::JsonGet("mixed", "n", ""), "5");
    EXPECT_EQ(Cache::JsonGet("mixed", "a", ""), "first");
    Cache::JsonSet("mixed", "a", "new");
    // Only the first object holding "a" changes; the later duplicate and the foreign elements keep
    // their places.
    EXPECT_EQ(Cache::Get("mixed", ""), R"([3,"s",{"n":5},{"a":"new"},{"a":"second"}])");

    struct Case {
        const char* stored;
        const char* after;  // the stored text after JsonGet
    };
    const Case cases[] = {
        {"not json", "[]"},
        {"{\"a\": \"1\"}", "[]"},
        {"[{\"a\": ", "[]"},  // starts like a list but is damaged
        {"", ""},             // an empty text is an empty list: nothing to reset
    };
    for (const Case& c : cases) {
        Cache::Set("odd", c.stored);
        EXPECT_EQ(Cache::JsonGet("odd", "a", "default"), "default") << c.stored;
        EXPECT_EQ(Cache::Get("odd", "?"), c.after) << c.stored;
        // The JsonGet above may have rewritten the text, so it is stored again to let JsonSet meet
        // the original form.
        Cache::Set("odd", c.stored);
        Cache::JsonSet("odd", "a", "v");
        EXPECT_EQ(Cache::Get("odd", ""), R"([{"a":"v"}])") << c.stored;
    }

    // The brackets balance, so this is well-formed JSON that is refused for its depth alone and
    // reset like damaged text.
    std::string deep(100000, '[');
    Cache::Set("deep", deep + std::string(100000, ']'));
    EXPECT_EQ(Cache::JsonGet("deep", "a", "default"), "default");
    EXPECT_EQ(Cache::Get("deep", ""), "[]");
}

TEST_F(CacheTest, ASetSurvivesAKillRightAfterIt) {
    Cache::JsonSet("list", "kept", "old");
    PlayerPrefs::Close();  // the child opens its own connection
    // The child never calls Close, so both values must already be stored when each Set returns.
    ASSERT_EQ(Testing::RunThenKill([] {
                  Cache::Set("plain", "written");
                  Cache::JsonSet("list", "added", "new");
              }),
              "");
    EXPECT_EQ(Cache::Get("plain", ""), "written");
    EXPECT_EQ(Cache::JsonGet("list", "kept", ""), "old");
    EXPECT_EQ(Cache::JsonGet("list", "added", ""), "new");
}

}  // namespace
