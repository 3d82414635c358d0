// Pictures the player takes when a log line says a moment has come, on a small game whose label
// shows the frame it was set in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Testing::ProgramResult;
using Testing::RunProgram;

class ScreenshotOn : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramResult r = RunProgram(HOLLIN_PACK, {"version", "--app", "1.0.0.0", "--res", "1.0.0.0", "--out",
                                                   (dir / "pkg/resources/version.json").string()});
        ASSERT_EQ(r.status, 0) << r.output;
        dir.Write("pkg/resources/StartScene.prefab", R"({"name": "S", "children": [
            {"name": "Main Camera", "components": [{"type": "Camera", "backgroundColor": [0, 0, 0]}]},
            {"name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}], "children": [
                {"name": "Label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 "components": [{"type": "Text", "text": "", "fontSize": 120, "alignment": "MiddleCenter"}]}]},
            {"name": "StartUp", "components": [{"type": "StartUp"}]}]})");
        // Every frame the label shows the frame's number; in frames 6 and 8 the marker follows the change.
        dir.Write("scripts/LuaFileList.lua", "Main.lua\n");
        dir.Write("scripts/Main.lua", R"(Main = {}
function Main.Init() end
function Main.Start()
    local label = UnityEngine.GameObject.Find("Label"):GetComponent("Text")
    Frame.AddUpdate(function()
        local frame = UnityEngine.Time.frameCount
        label.text = "frame " .. frame
        if frame == 6 or frame == 8 then print("marker: the label shows frame " .. frame) end
    end)
end
Network = { OnInit = function() end }
)");
        fs::create_directories(dir / "shots");
    }

    ProgramResult Play(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--package", (dir / "pkg").string(),
                                         "--data",    (dir / "data").string(),
                                         "--scripts", (dir / "scripts").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(HOLLIN_PLAYER, args);
    }
    std::string Shot(const std::string& name) const { return (dir / "shots" / name).string(); }

    Testing::TempDir dir;
};

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        if (text.compare(start, prefix.size(), prefix) == 0) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST_F(ScreenshotOn, ThePictureIsTheFrameInWhichTheLineWasWrittenOrCountedFromItAndIsTakenOnce) {
    // What frames 6 and 8 look like: the last frame drawn by runs of six and of eight.
    for (const char* frames : {"6", "8"}) {
        ProgramResult r = Play({"--frames", frames, "--screenshot", Shot(std::string(frames) + ".png")});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    ASSERT_NE(Testing::ReadFile(Shot("6.png")), Testing::ReadFile(Shot("8.png")));
    // The text has colons of its own: the file is after the last one, the count before it.
    ProgramResult r =
        Play({"--frames", "10", "--screenshot-on", "marker: the label shows:" + Shot("moment.png"),
              "--screenshot-on", "marker: the label shows:+2:" + Shot("later.png")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("marker: the label shows frame 8"), std::string::npos) << r.output;
    // Frame 6, in which the label changed and the line was written; the second line, in frame 8, did
    // not write it again.
    EXPECT_EQ(Testing::ReadFile(Shot("moment.png")), Testing::ReadFile(Shot("6.png")));
    EXPECT_EQ(Testing::ReadFile(Shot("later.png")), Testing::ReadFile(Shot("8.png")));
    EXPECT_TRUE(LinesStarting(r.output, "hollin: no screenshot").empty()) << r.output;
}

TEST_F(ScreenshotOn, APictureNotTakenIsOneLineAtTheEndAndFailsTheRunOnlyWhenRequired) {
    const std::vector<std::string> shots = {
        "--frames",        "10",
        "--screenshot-on", "never logged:" + Shot("never.png"),
        "--screenshot-on", "marker: the label shows frame 6:" + Shot("six.png"),
        "--screenshot-on", "marker: the label shows frame 8:+5:" + Shot("13.png"),
        "--screenshot-at", "40:" + Shot("40.png"),
    };
    const std::vector<std::string> missed = {
        "hollin: no screenshot " + Shot("40.png") + ": the run ended in frame 10, before frame 40",
        "hollin: no screenshot " + Shot("never.png") + ": no log line contained \"never logged\"",
        "hollin: no screenshot " + Shot("13.png") +
            ": the run ended in frame 10, before frame 13, 5 after the line "
            "containing \"marker: the label shows frame 8\"",
    };
    ProgramResult r = Play(shots);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(LinesStarting(r.output, "hollin: no screenshot"), missed) << r.output;
    EXPECT_TRUE(fs::is_regular_file(Shot("six.png")));
    EXPECT_FALSE(fs::exists(Shot("never.png")));

    std::vector<std::string> required = shots;
    required.push_back("--require-screenshots");
    r = Play(required);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(LinesStarting(r.output, "hollin: no screenshot"), missed) << r.output;

    // All taken: the requirement is met.
    r = Play({"--frames", "10", "--screenshot-on", "frame 6:" + Shot("six.png"), "--require-screenshots"});
    EXPECT_EQ(r.status, 0) << r.output;
}

// As with the picture of the last frame: the run ends there, after the game is closed, with status 1.
TEST_F(ScreenshotOn, AFileThatCannotBeWrittenWhileTheRunGoesOnEndsItWithExitOne) {
    const std::string file = (dir / "no/such/folder/x.png").string();
    for (const std::vector<std::string>& flag :
         {std::vector<std::string>{"--screenshot-on", "marker: the label shows:" + file},
          std::vector<std::string>{"--screenshot-at", "6:" + file}}) {
        std::vector<std::string> args = {"--frames", "10"};
        args.insert(args.end(), flag.begin(), flag.end());
        ProgramResult r = Play(args);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("hollin: cannot write the screenshot " + file), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("marker: the label shows frame 8"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("hollin: no screenshot"), std::string::npos) << r.output;
    }
}

}  // namespace
