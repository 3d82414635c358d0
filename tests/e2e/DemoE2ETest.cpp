// ./dev demo as a user runs it (on the programs already built), twice on one kept folder: what it
// leaves behind is checked, not what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Testing::ProgramResult;
using Testing::RunProgram;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newest game log of the data folder, by time written (the names use a 12-hour clock).
std::string NewestLog(const fs::path& data) {
    fs::path newest;
    fs::file_time_type newestTime;
    for (const auto& e : fs::directory_iterator(data / "gamelog")) {
        if (newest.empty() || e.last_write_time() > newestTime) {
            newest = e.path();
            newestTime = e.last_write_time();
        }
    }
    return newest.empty() ? "" : Read(newest);
}

// Processes whose command line names the folder: servers or players the demo left running.
std::vector<std::string> ProcessesNaming(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = Read(e.path() / "cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (cmdline.find(folder) != std::string::npos) found.push_back(name + ": " + cmdline);
    }
    return found;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Demo, InstallsTheUpdateRunsTheUpdatedScriptsAndIsGreetedThenFindsNothingToUpdate) {
    Testing::TempDir dir;
    const fs::path kept = dir / "demo";
    const fs::path data = kept / "data";
    const std::vector<std::string> args = {"demo", "--bin", HOLLIN_BIN, "--keep", kept.string()};

    ProgramResult first = RunProgram(HOLLIN_DEV, args);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(Read(data / "hollin/update/version.txt"), "1.0.0.1");
    EXPECT_TRUE(fs::is_regular_file(data / "hollin/update/lua_update.bundle"));
    std::string log = NewestLog(data);
    EXPECT_FALSE(Has(log, "first scene is the built-in one")) << log;
    EXPECT_FALSE(Has(log, "Received in all: 0 bytes")) << log;
    const char* lines[] = {
        "hot update: app 1.0.0.0 res 1.0.0.0",
        "hot update: 1 pack(s) installed, resVersion: 1.0.0.1",
        "demo: loaded Game/Greeting.lua (from the update)",
        "demo: greeting (updated): Hello from the hot update",
        // The native check: the package's first scene set the test scene's fields, the language changed
        // to English, the text table answered in it, the registry found the resource by id in its
        // bundle, and the traffic report counted the greeting both ways.
        "DevTestScene: sayhello answered 0: hello from the developer test scene",
        "DevTestScene: text 1 in English: Hello from the Hollin demo",
        "DevTestScene: resource 1001 is BaseRes/DemoConfig.json (\"DemoConfig\", the demo's own settings), ",
        "Proto:sayhello,Size:",
        "Received in all: ",
        "demo: played 120 frames, quitting",
        // The scripts' own tour: their request encoded by their codec and answered to them alone (the
        // test scene's answer above still reached the native side), a table, sound and effect, a
        // language switch and a guide step, each photographed.
        "demo: the scripts sent sayhello \"hello from the scripts\"",
        "answered 0: hello from the scripts",
        "demo: the scripts played sound \"Greet\" and effect 3001 as \"Sparkle\"",
        "demo: table audioConfig read by the scripts: 2 rows: DemoMusic (clip 2001), Greet (clip 2002)",
        "demo: language switched by the scripts to 1 (traditional Chinese): text 1 is now \"你好，來自 "
        "Hollin 演示\"",
        "demo: a compiled chunk handed to load: load: precompiled chunks are not accepted, only Lua source",
        "demo: text 4 formatted: \"金幣 1,234,567，進度 42.3%，編號 0007，代碼 0xFF\"",
        "demo: guide step on \"Close\" through the mask on TopPanel",
    };
    for (const char* line : lines)
        EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
    for (const char* shot :
         {"1-update.png", "2-update.png", "3-first-panels.png", "4-language.png", "5-guide.png"})
        EXPECT_TRUE(fs::is_regular_file(kept / "screens" / shot)) << shot;
    EXPECT_FALSE(Has(first.output, "no screenshot")) << first.output;
    EXPECT_TRUE(ProcessesNaming(kept.string()).empty());

    ProgramResult second = RunProgram(HOLLIN_DEV, args);
    ASSERT_EQ(second.status, 0) << second.output;
    log = NewestLog(data);
    EXPECT_TRUE(Has(log, "hot update: nothing to update, resVersion: 1.0.0.1")) << log;
    EXPECT_FALSE(Has(log, "开始下载")) << log;
    EXPECT_TRUE(Has(log, "demo: greeting (updated)")) << log;
    EXPECT_TRUE(Has(log, "DevTestScene: sayhello answered 0: ")) << log;
    // Nothing downloads, so the update's two pictures have no moment; the rest are taken.
    EXPECT_TRUE(Has(second.output, "  no screenshot " + (kept / "screens/1-update.png").string() +
                                       ": no log line contained \"hot update: pack 1/1 (1.0.0.1) 2\""))
        << second.output;
    EXPECT_TRUE(Has(second.output, "  no screenshot " + (kept / "screens/2-update.png").string()))
        << second.output;
    EXPECT_TRUE(fs::is_regular_file(kept / "screens/5-guide.png"));
    for (const std::string& p : ProcessesNaming(kept.string()))
        ADD_FAILURE() << "left running: " << p;
}

}  // namespace
