/*
 * Covers version numbers in two layers: the static functions that validate, compare and encode
 * version strings, and the singleton that picks the resource version in effect from the packaged
 * record and the cached file. The file tests run on the HotUpdateTest fixture. They first put
 * files in place and then call Restart or Init, because the manager keeps its versions in memory
 * and does not follow later changes on disk.
 */
#include "hotupdate/VersionMgr.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HotUpdateFixture.h"

namespace {

TEST(VersionMgrTest, CompareVersion) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.0.1", "1.0.0.1", 0}, {"1.0.0.2", "1.0.0.10", -1}, {"1.1.0.0", "1.0.9.9", 1},
        {"1.0", "1.0.5", 0},       {"1.0.0.10", "1.0.0.9", 1},  {"2.0.0.0", "10.0.0.0", -1},
        {"1.0.0.1", "1.0", 1},     {"0.0.0.0", "0.0.0.0", 0},   {"2147483647.0", "1.0", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionMgr::CompareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    for (const char* bad : {"1.x.0.0", "1..0", "", "1.0.0.-1", "1.0.0.99999999999"})
        EXPECT_THROW(VersionMgr::CompareVersion(bad, "1.0.0.0"), std::invalid_argument) << bad;
}

TEST(VersionMgrTest, VersionCode) {
    struct Case {
        const char* version;
        std::int32_t code;
    };
    // Components after the first are padded to at least two digits and joined: 1.2.3 becomes 1 02
    // 03, or 10203. A three-digit component keeps all its digits, so 1.100.2 becomes 1 100 02, or
    // 110002.
    const Case cases[] = {{"1.2.3", 10203}, {"2.0.15", 20015},   {"1.0.3.12", 1000312},    {"3", 3},
                          {"1.5", 105},     {"1.100.2", 110002}, {"21.47.48.36", 21474836}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionMgr::VersionCode(c.version), c.code) << c.version;
    // Well formed but too large for 32 bits, hence a different exception from the one for
    // malformed text.
    EXPECT_THROW(VersionMgr::VersionCode("30.0.0.0.0"), std::out_of_range);  // 3000000000
    EXPECT_THROW(VersionMgr::VersionCode("1.a"), std::invalid_argument);
}

// What validation accepts, comparison and the version code read the same way: blanks and line ends
// around a component are not part of its digits.
TEST(VersionMgrTest, ValidationAndConversionAgree) {
    struct Case {
        const char* version;
        bool valid;
        std::int32_t code;  // when valid
    };
    // Blanks may surround a component but not replace or split its digits: "1.\n" has an empty
    // component, and "1.2\n\n3" has a break between two digits.
    const Case cases[] = {
        {"1.2\n", true, 102},
        {" 1.2", true, 102},
        {"1.0.3\n", true, 10003},
        {"1.0.0.9\n", true, 1000009},
        {"1.0.0.9\r\n", true, 1000009},
        {"\t1 . 5 ", true, 105},
        {"1.0.0.9", true, 1000009},
        {"1.\n", false, 0},
        {"1.2\n\n3", false, 0},
        {"1.2x", false, 0},
        {" ", false, 0},
        {"1.-2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.version)));
        EXPECT_EQ(VersionMgr::IsValidVersion(c.version), c.valid);
        if (c.valid) {
            EXPECT_EQ(VersionMgr::VersionCode(c.version), c.code);
        } else {
            EXPECT_THROW(VersionMgr::VersionCode(c.version), std::invalid_argument);
        }
    }
}

using VersionMgrFiles = Testing::HotUpdateTest;

TEST_F(VersionMgrFiles, HigherOfPackagedAndCachedIsInEffect) {
    struct Case {
        const char* packaged;
        const char* cached;  // nullptr: no file
        const char* expected;
    };
    // An unreadable cached version gives way to the packaged one. A valid one is kept exactly as
    // read, line end included, so resVersion() is not always bare digits and dots.
    const Case cases[] = {{"1.0.0.3", "1.0.0.5", "1.0.0.5"},
                          {"1.0.0.7", "1.0.0.5", "1.0.0.7"},
                          {"1.0.0.7", nullptr, "1.0.0.7"},
                          {"1.0.0.7", "garbage\n", "1.0.0.7"},
                          {"1.0.0.7", "1.0.0.9\n", "1.0.0.9\n"}};
    for (const Case& c : cases) {
        SetBuiltIn("1.0.0.0", c.packaged);
        std::filesystem::remove_all(UpdateFolder());
        if (c.cached) dir.Write("data/hollin/update/version.txt", c.cached);
        Restart();
        EXPECT_EQ(VersionMgr::instance().resVersion(), c.expected)
            << c.packaged << " / " << (c.cached ? c.cached : "-");
        EXPECT_EQ(VersionMgr::instance().appVersion(), "1.0.0.0");
    }
}

TEST_F(VersionMgrFiles, UpdateReplacesTheWholeFileAndDeleteKeepsMemory) {
    auto& v = VersionMgr::instance();
    std::filesystem::remove_all(UpdateFolder());
    EXPECT_EQ(v.ReadCacheResVersion(), "0.0.0.0");
    v.UpdateResVersion("1.0.0.10");
    v.UpdateResVersion("1.0.0.9");
    EXPECT_EQ(Testing::ReadFile(v.cacheResVersionFile()), "1.0.0.9");
    EXPECT_EQ(v.ReadCacheResVersion(), "1.0.0.9");
    EXPECT_FALSE(std::filesystem::exists(v.cacheResVersionFile() + ".tmp"));

    v.DeleteCacheResVersion();
    // The second call finds no file and must still succeed.
    v.DeleteCacheResVersion();
    EXPECT_EQ(v.resVersion(), "1.0.0.9");
    EXPECT_EQ(v.ReadCacheResVersion(), "0.0.0.0");
    // With the cached file gone, reading again falls back to the packaged version.
    v.Init();
    EXPECT_EQ(v.resVersion(), "1.0.0.2");
}

TEST_F(VersionMgrFiles, MissingOrMalformedRecordStopsInit) {
    for (const char* record :
         {"", "[]", R"({"app_version":"1.0.0.0"})", R"({"app_version":1,"res_version":"1"})",
          R"({"app_version":"x","res_version":"1.0.0.0"})"}) {
        dir.Write("package/resources/version.json", record);
        // A new instance for each record, so no version loaded earlier can hide the failure.
        VersionMgr::ResetForTests();
        EXPECT_THROW(VersionMgr::instance().Init(), std::runtime_error) << record;
    }
    std::filesystem::remove(dir / "package/resources/version.json");
    EXPECT_THROW(VersionMgr::instance().Init(), std::runtime_error);
}

}  // namespace
