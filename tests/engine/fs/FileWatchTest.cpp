/*
 * Watches a temporary script folder through inotify and checks which changed paths are reported,
 * relative to the watched root. Events arrive late and in several polls, so most checks go through
 * PollFor, which gathers them until the wanted paths have come.
 */
#include "engine/fs/FileWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Polls until every expected path was reported or two seconds pass (the kernel delivers events
// asynchronously); answers everything reported, with repeats.
std::vector<std::string> PollFor(Engine::FileWatch& watch, const std::set<std::string>& expected) {
    std::vector<std::string> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        for (auto& p : watch.Poll())
            all.push_back(p);
        // With nothing expected this holds at once, so PollFor(watch, {}) polls a single time.
        if (std::all_of(expected.begin(), expected.end(), [&](const std::string& e) {
                return std::find(all.begin(), all.end(), e) != all.end();
            }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout the caller gets what did arrive, so its own check fails instead of the test
    // hanging.
    return all;
}

TEST(FileWatch, ReportsWritesInTheTreeAndInFoldersMadeLater) {
    Testing::TempDir dir;
    dir.Write("scripts/Main.lua", "x = 1");
    auto watch = Engine::FileWatch::Inotify((dir / "scripts").string());
    EXPECT_TRUE(watch->Poll().empty());

    dir.Write("scripts/Main.lua", "x = 2");
    // An inotify watch does not cover subfolders, so the file may exist before its new folder is
    // watched; it must be reported all the same.
    dir.Write("scripts/Game/New.lua", "y = 1");  // a new folder with a file in it
    auto seen = PollFor(*watch, {"Main.lua", "Game/New.lua"});
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Main.lua"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Game/New.lua"), seen.end());

    // The new folder is watched from now on.
    dir.Write("scripts/Game/New.lua", "y = 2");
    seen = PollFor(*watch, {"Game/New.lua"});
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Game/New.lua"), seen.end());

    fs::remove(dir / "scripts/Main.lua");
    seen = PollFor(*watch, {"Main.lua"});
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Main.lua"), seen.end());
}

TEST(FileWatch, ABurstOfWritesIsOneEntryPerPollAndRenamedFoldersDoNotBreakIt) {
    Testing::TempDir dir;
    dir.Write("scripts/Game/A.lua", "");
    auto watch = Engine::FileWatch::Inotify((dir / "scripts").string());
    for (int i = 0; i < 300; ++i)
        dir.Write("scripts/Game/A.lua", std::to_string(i));
    // Gives the events time to arrive, because the next check is about a single Poll. PollFor
    // would not do here, as it joins several polls and keeps repeats.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto first = watch->Poll();
    EXPECT_EQ(std::count(first.begin(), first.end(), "Game/A.lua"), 1);

    // An inotify watch stays with the folder when it is renamed, so the path kept for it has to
    // change, or the file would be reported as Game/B.lua.
    fs::rename(dir / "scripts/Game", dir / "scripts/Moved");
    dir.Write("scripts/Moved/B.lua", "b");
    auto seen = PollFor(*watch, {"Moved/B.lua"});
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Moved/B.lua"), seen.end());
    // Removes a folder that is being watched; the poll after it must get through those events
    // without throwing.
    fs::remove_all(dir / "scripts/Moved");
    (void)PollFor(*watch, {});

    EXPECT_THROW(Engine::FileWatch::Inotify((dir / "missing").string()), std::runtime_error);
    EXPECT_TRUE(Engine::FileWatch::Null()->Poll().empty());
}

}  // namespace
