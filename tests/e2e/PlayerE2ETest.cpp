// The real programs on the fixture game: packing, then playing the package headless.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/render/Texture2D.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/XClient.h"
#include "support/Xvfb.h"

namespace {

using Testing::ProgramResult;
using Testing::RunProgram;

// The lines of the output that start with the prefix, in order.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    // Each round cuts out one line without its newline; a last line that has none ends with the
    // text. An empty prefix returns every line, which the start-up order test uses.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A search backwards from position 0 can match only at the start of the line, so this is a
        // starts-with test.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Gives each test its own package and data folders below one temporary folder. The helpers fill
// them by running hollin-pack, and Play runs the player on them. A test that does not call
// PackFixture has to write the version record and the scripts itself, through Record, Pack or
// PlainGame.
class Game : public ::testing::Test {
protected:
    std::string Package() const { return (dir / "pkg").string(); }
    std::string Data() const { return (dir / "data").string(); }
    std::string Fixture(const std::string& rel) const { return std::string(HOLLIN_FIXTURES) + "/" + rel; }

    // A failed ASSERT in a helper returns from the helper only. The failure is recorded, but the
    // calling test goes on with whatever was packed.
    void Pack(const std::string& src, const std::string& out) {
        ProgramResult r = RunProgram(HOLLIN_PACK, {"scripts", "--src", src, "--out", out});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // The package's built-in version record, as hollin-pack writes it.
    void Record(const std::string& package) {
        ProgramResult r = RunProgram(HOLLIN_PACK, {"version", "--app", "1.0.0.0", "--res", "1.0.0.0", "--out",
                                                   package + "/resources/version.json"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    // Writes one bundle to the package and one to the data folder. With the second in place the
    // scripts report "version updated"; without it they report "version shipped".
    void PackFixture() {
        Record(Package());
        Pack(Fixture("game/scripts"), Package() + "/assets/res/lua.bundle");
        Pack(Fixture("game/update"), Data() + "/hollin/update/lua_update.bundle");
    }
    // A game read from plain script files (--scripts Scripts()) whose Main.Start, from line 4 of
    // Main.lua on, is `start`.
    void PlainGame(const std::string& start) {
        Record(Package());
        dir.Write("scripts/LuaFileList.lua", "Main.lua\n");
        // start is pasted between the function's header and its end, so it must be whole
        // statements. Main.Init and Network.OnInit are empty because the start-up calls both
        // before Main.Start.
        dir.Write("scripts/Main.lua", "Main = {}\nfunction Main.Init() end\nfunction Main.Start()\n" + start +
                                          "\nend\nNetwork = { OnInit = function() end }\n");
    }
    std::string Scripts() const { return (dir / "scripts").string(); }
    // Runs the player to its end and returns its status and output. The extra arguments follow the
    // two folders, which makes an empty list valid: the run then has no frame limit.
    ProgramResult Play(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--package", Package(), "--data", Data()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(HOLLIN_PLAYER, args);
    }

    Testing::TempDir dir;
};

TEST_F(Game, LoadsTenEntriesPerStepThenRunsMainAndTheFrameListeners) {
    PackFixture();
    // The first ten entries are five lines with their empty partners, so the loads are split
    // between frames 0 and 1. Ten frames leave room for the two updates that follow. At 30 frames
    // a second each delta is 1/30 s, shown as 0.0333.
    ProgramResult r = Play({"--frames", "10"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The list has CR LF line ends: 8 lines give 16 entries, so the walk pauses once, after the tenth.
    EXPECT_EQ(Lines(r.output, "fixture: "),
              (std::vector<std::string>{
                  "fixture: loaded Common/define.lua in frame 0",
                  "fixture: required Common.deep",
                  "fixture: required Common.strings",
                  "fixture: loaded Common/util.lua in frame 0",
                  "fixture: loaded Logic/version.lua in frame 0",
                  "fixture: loaded Logic/frames.lua in frame 1",
                  "fixture: loaded Logic/quit.lua in frame 1",
                  "fixture: loaded Logic/Main.lua in frame 1",
                  "fixture: Main.Init after Common/define.lua, Common/util.lua, Logic/version.lua, "
                  "Logic/frames.lua, Logic/quit.lua, Logic/Main.lua",
                  "fixture: version updated, a+b",
                  "fixture: Main.Start in frame 1",
                  "fixture: fixed step 0.0200",
                  "fixture: update 1 delta 0.0333 unscaled 0.0333",
                  "fixture: update 2 delta 0.0333 unscaled 0.0333",
              }));
}

TEST_F(Game, TheStartUpRunsItsStepsInOrder) {
    PackFixture();
    ProgramResult r = Play({"--frames", "5"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The shell's steps, with the game's own entry points where they belong among them.
    std::vector<std::string> steps;
    // Taking all lines in one pass keeps the shell's lines and the game's lines in their order
    // relative to each other.
    for (const std::string& line : Lines(r.output, "")) {
        // Cuts the tail that other tests check: "fixture: Main.Start in frame 1" becomes "fixture:
        // Main.Start", and the list of files after Main.Init goes too. Where the text is not
        // found, find gives npos and substr keeps the whole line.
        if (line.rfind("start-up: ", 0) == 0 || line.rfind("fixture: Main.", 0) == 0)
            steps.push_back(line.substr(0, line.find(" after ")).substr(0, line.find(" in frame")));
    }
    // The full list is compared, so a step that is missing, doubled or moved fails the test. A new
    // start-up line has to be added here at its place.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "start-up: frame rate 30, the screen kept awake, running in background",
                         "start-up: logger and console",
                         "start-up: panel layers",
                         "start-up: versions (application 1.0.0.0, resources 1.0.0.0)",
                         "start-up: configuration bundle",
                         "start-up: timer service",
                         "start-up: screen capture",
                         "start-up: no hot update",
                         "start-up: resource registry, audio, language, localisation, sprite table",
                         "start-up: script bundles",
                         "start-up: the network bridge",
                         "start-up: the Lua state, then the scripts ten per step",
                         "start-up: Network.OnInit",
                         "start-up: Main.Init",
                         "fixture: Main.Init",
                         "start-up: Main.Start",
                         "fixture: Main.Start",
                         "start-up: quit guard",
                     }))
        << r.output;
}

TEST_F(Game, TheQuitGuardDefendsAndTheScriptsQuitForReal) {
    PackFixture();
    // The limit of 1000 frames is only a ceiling. The request in frame 5 is turned down, and the
    // run ends when the scripts quit by themselves.
    ProgramResult r = Play({"--frames", "1000", "--quit-request", "5"});
    EXPECT_EQ(r.status, 0) << r.output;
    auto lines = Lines(r.output, "fixture: quit");
    // Asserted before the lines are indexed: with fewer than two, lines[1] would read past the
    // end.
    ASSERT_EQ(lines.size(), 2u) << r.output;
    EXPECT_EQ(lines[0], "fixture: quit request defended in frame 5");
    EXPECT_EQ(lines[1], "fixture: quitting after 4 updates");
}

TEST_F(Game, PlainScriptsRunWithoutBundles) {
    // Only the version record is packed. There is no lua.bundle in the package to fall back on, so
    // the scripts can come only from the folder.
    Record(Package());
    ProgramResult r = Play({"--frames", "3", "--scripts", Fixture("game/scripts")});
    EXPECT_EQ(r.status, 0) << r.output;
    // "shipped" and not "updated", as the data folder holds no update bundle in this test.
    EXPECT_NE(r.output.find("fixture: version shipped, a+b"), std::string::npos) << r.output;
}

TEST_F(Game, AStartUpThatStopsExitsNonZeroWithTheReason) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
        int status;
    };
    // Each case gets further than the one before: no file list, a listed name that cannot be
    // opened (the space in " b.lua" is kept as part of the name), a script that does not parse,
    // and one that loads but defines no Main. The last is reported without stopping the run, hence
    // status 0.
    const Case cases[] = {
        {{{"Main.lua", "Main = {}"}}, "LuaManager StartMian Load filelist file not Exist ", 1},
        {{{"LuaFileList.lua", "a.lua\n b.lua"}, {"a.lua", ""}, {"b.lua", ""}},
         "cannot open  b.lua: No such file or directory",
         1},
        {{{"LuaFileList.lua", "bad.lua"}, {"bad.lua", "x = = 1"}}, "bad.lua:1:", 1},
        {{{"LuaFileList.lua", "nomain.lua"}, {"nomain.lua", "x = 1"}},
         "Lua function Main.Init not exists",
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        Testing::TempDir src;
        for (const auto& [name, text] : c.files)
            src.Write(name, text);
        // A new package folder for each case, pkg1, pkg2 and so on, so that no case can load the
        // bundle of an earlier one.
        std::string pkg = (dir / ("pkg" + std::to_string(++n))).string();
        Record(pkg);
        Pack(src.str(), pkg + "/assets/res/lua.bundle");
        ProgramResult r = RunProgram(HOLLIN_PLAYER, {"--package", pkg, "--data", Data(), "--frames", "5"});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The closing line belongs to a start that stopped; the case with status 0 does not have
        // to print it.
        if (c.status != 0) {
            EXPECT_NE(r.output.find("hollin: the start-up stopped"), std::string::npos);
        }
    }
}

TEST_F(Game, ABundleThatIsNotAZipOrAScriptWithAWrongKeyStopsTheStart) {
    Testing::TempDir src;
    src.Write("LuaFileList.lua", "a.lua");
    src.Write("a.lua", "");
    // Only the packer is given this key. The player is told nothing, decrypts with another one and
    // fails on the padding.
    ProgramResult packed =
        RunProgram(HOLLIN_PACK, {"scripts", "--src", src.str(), "--out", Package() + "/assets/res/lua.bundle",
                                 "--key", "0123456789abcdef0123456789abcdef"});
    ASSERT_EQ(packed.status, 0) << packed.output;
    Record(Package());
    ProgramResult r = Play({"--frames", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Padding is invalid and cannot be removed."), std::string::npos) << r.output;

    // The same key given as the package's setting is accepted.
    Testing::TempDir other;
    other.Write("settings.json", R"({"LuaScriptKey": "0123456789abcdef0123456789abcdef"})");
    // The copy goes into a folder that already holds settings.json, so the player reads the very
    // same bundle, this time with the key beside it.
    std::filesystem::copy(Package(), other.str(), std::filesystem::copy_options::recursive);
    ProgramResult keyed =
        RunProgram(HOLLIN_PLAYER, {"--package", other.str(), "--data", Data(), "--frames", "3"});
    // Status 0 although a.lua defines no Main: a missing Main.Init is reported but does not stop
    // the run.
    EXPECT_EQ(keyed.status, 0) << keyed.output;

    Testing::TempDir junk;
    junk.Write("assets/res/lua.bundle", "this is not a zip file");
    // With a valid record the start gets past the versions, so what stops it is the bundle.
    Record(junk.str());
    ProgramResult bad =
        RunProgram(HOLLIN_PLAYER, {"--package", junk.str(), "--data", Data(), "--frames", "3"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("cannot open the asset bundle"), std::string::npos) << bad.output;
}

TEST_F(Game, WithoutItsVersionRecordThePackageDoesNotStart) {
    PackFixture();
    // Everything else stays packed, so the missing record is the only reason left to stop.
    std::filesystem::remove(Package() + "/resources/version.json");
    // No frame limit: the run ends by itself once the start-up has stopped.
    ProgramResult r = Play({});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the start-up stops: the built-in resource \"version\" is missing from " +
                            Package() + "/resources"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("hollin: the start-up stopped"), std::string::npos) << r.output;
    // The record is read before the scripts, so not one line of theirs may appear.
    EXPECT_EQ(r.output.find("fixture: "), std::string::npos) << r.output;

    Testing::TempDir bad;
    // A record that is present but incomplete: it has app_version and no res_version. No scripts
    // are packed, as the start ends before it would load them.
    bad.Write("resources/version.json", R"({"app_version": "1.0.0.0"})");
    r = RunProgram(HOLLIN_PLAYER, {"--package", bad.str(), "--data", Data(), "--frames", "3"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("lacks the text member \"res_version\""), std::string::npos) << r.output;
}

// The first scene is the package's resources/StartScene.prefab; without one the player builds its own.
TEST_F(Game, TheFirstSceneIsThePackagesTemplate) {
    PackFixture();
    struct Case {
        const char* prefab;  // null: none in the package
        int status;
        const char* wanted;    // in the output
        const char* unwanted;  // not in the output
    };
    // In order: no template, StartUp on an active child, StartUp on an inactive child, and StartUp
    // with a member it does not know. The last error gives the place as a path into the JSON:
    // /components/0/speed is the member speed of the first component.
    const Case cases[] = {
        {nullptr, 0, "the package has no resources/StartScene.prefab", "hollin:"},
        {R"({"name": "Menu", "children": [{"name": "Boot", "components": [{"type": "StartUp"}]}]})", 0,
         "fixture: Main.Start", "built-in"},
        {R"({"name": "Menu", "children": [{"name": "Boot", "active": false, "components": [{"type": "StartUp"}]}]})",
         1, "the first scene \"Menu\" has no active object with the StartUp component", "fixture: "},
        {R"({"name": "Menu", "components": [{"type": "StartUp", "speed": 2}]})", 1,
         "Template \"StartScene\" at /components/0/speed: ", "fixture: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab ? c.prefab : "(none)");
        // Takes away the template of the case before. Where there is none, remove returns false
        // and throws nothing.
        std::filesystem::remove(Package() + "/resources/StartScene.prefab");
        if (c.prefab) dir.Write("pkg/resources/StartScene.prefab", c.prefab);
        ProgramResult r = Play({"--frames", "10"});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.wanted), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(c.unwanted), std::string::npos) << r.output;
    }
}

// The frame the game left is written as a PNG of the screen's size; the first scene's camera clears it.
TEST_F(Game, AScreenshotIsTheLastFrameDrawn) {
    PackFixture();
    // The camera's colour is 1, 0.5, 0. In eight bits 0.5 * 255 = 127.5 rounds up to 128, which
    // gives the 255, 128, 0 expected below. The StartUp object must be there too, since a first
    // scene without an active one is refused.
    dir.Write("pkg/resources/StartScene.prefab",
              R"({"name": "S", "children": [{"name": "Main Camera", "components": [{"type": "Camera",
                  "backgroundColor": [1, 0.5, 0]}]}, {"name": "StartUp", "components": [{"type": "StartUp"}]}]})");
    const std::string shot = (dir / "shots/frame.png").string();
    // The player does not create the folder of a screenshot: the end of this test shows a missing
    // one failing the run.
    std::filesystem::create_directories(dir / "shots");
    const std::string during = (dir / "shots/frame2.png").string();
    // One picture is taken at the end, one at frame 2, and one is asked for at frame 7 of a run
    // that has only three.
    ProgramResult r = Play({"--frames", "3", "--screenshot", shot, "--screenshot-at", "2:" + during,
                            "--screenshot-at", "7:" + (dir / "shots/never.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& file : {shot, during}) {
        const std::string bytes = Testing::ReadFile(file);
        // The span only borrows the string's bytes, so the string must live until the picture is
        // decoded.
        auto image = Engine::Texture2D::LoadPNG(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "screenshot");
        // Asserted before the size and the pixels, because those of a fallback image would say
        // nothing about the file.
        ASSERT_FALSE(image->isFallback()) << file;
        EXPECT_EQ(image->width(), 1280);
        EXPECT_EQ(image->height(), 720);
        // The two opposite corners show that the clear reaches both ends of the frame.
        EXPECT_EQ(image->GetPixel(0, 0), (Engine::Color32{255, 128, 0, 255}));
        EXPECT_EQ(image->GetPixel(1279, 719), (Engine::Color32{255, 128, 0, 255}));
    }
    // A frame the run never reaches leaves no file.
    EXPECT_FALSE(std::filesystem::exists(dir / "shots/never.png"));

    r = Play({"--frames", "1", "--screenshot", (dir / "no/such/folder/x.png").string()});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("cannot write the screenshot"), std::string::npos) << r.output;
}

// SDL loads the X libraries and the GL driver of a window at run time and unloads them when the
// window closes; a sanitizer build of a player that had a window then finds what those libraries
// still pointed to and reports it as leaked. The players these tests start with a window leave the
// leak check out (every other test of the player keeps it).
class NoLeakCheckForWindowedPlayers {
public:
    NoLeakCheckForWindowedPlayers() {
        const char* old = std::getenv("ASAN_OPTIONS");
        // Copied into a string at once, because the setenv below may make the pointer from getenv
        // invalid.
        if (old) m_previous = old;
        // Adds to the options already there, with a colon only where something comes before it:
        // "a=1" becomes "a=1:detect_leaks=0", while an unset or empty variable becomes
        // "detect_leaks=0". Coming last, it also overrides an earlier detect_leaks.
        setenv("ASAN_OPTIONS",
               (std::string(old ? old : "") + (old && *old ? ":" : "") + "detect_leaks=0").c_str(), 1);
    }
    ~NoLeakCheckForWindowedPlayers() {
        // Unset and empty are kept apart, so the tests that follow see the environment just as it
        // was.
        if (m_previous) {
            setenv("ASAN_OPTIONS", m_previous->c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

private:
    // Has no value when the variable was not set at all, which tells the destructor to remove it.
    std::optional<std::string> m_previous;
};

// With --window the frames go to a real window (on a virtual X server here); without a display the
// player says so and exits 2 before anything runs.
TEST_F(Game, TheWindowShowsTheGameOrSaysThereIsNoDisplay) {
    PackFixture();
    const NoLeakCheckForWindowedPlayers noLeakCheck;
    {
        // The inner block ends the life of the virtual server before DISPLAY is looked at for the
        // second half of the test.
        Testing::Xvfb server(1280, 720);
        ProgramResult r = Play({"--frames", "10", "--window"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("fixture: Main.Start"), std::string::npos) << r.output;
    }
    const char* display = std::getenv("DISPLAY");
    // A copy, since the pointer may no longer be valid after unsetenv. From then on display only
    // tells whether the variable was set.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    ProgramResult r = Play({"--frames", "10", "--window"});
    // Put back before the checks, and only if it was set, so later tests find the same display.
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(r.status, 2) << r.output;
    // The complete output is compared: a single start-up line before the message would fail the
    // test.
    EXPECT_EQ(r.output, "hollin: cannot open a window: no display (DISPLAY is not set)\n");
}

// The demo's first screen in a real window on a virtual X server: the window shows the renderer's
// frame, and a click on its button through the X server reaches the game.
TEST_F(Game, AClickInTheWindowReachesTheFirstScreensButton) {
    PackFixture();
    // The developer test scene awake from the first frame, so it watches the button before it shows.
    std::string scene = Testing::ReadFile(std::filesystem::path(HOLLIN_DEV).parent_path() /
                                          "examples/demo/resources/StartScene.prefab");
    // The scene is changed as plain text, so the line break and the spaces must match the demo's
    // file exactly. If its layout changes, the assertion below stops the test here rather than
    // later at a click that nothing observes.
    const std::string inactive = "\"name\": \"DevTestScene\",\n      \"active\": false,";
    const std::size_t at = scene.find(inactive);
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, inactive.size(), "\"name\": \"DevTestScene\",");
    dir.Write("pkg/resources/StartScene.prefab", scene);
    const std::string shot = (dir / "screen.png").string();
    const NoLeakCheckForWindowedPlayers noLeakCheck;
    Testing::Xvfb server(1280, 720);
    // Written by the player's thread and read only after join, which makes the write visible to
    // this one.
    ProgramResult r;
    // RunProgram returns only when the player ends, so it gets a thread of its own while this one
    // works the pointer. The sixty seconds are a ceiling; closing the window ends the run sooner.
    std::thread player([&] { r = Play({"--seconds", "60", "--window", "--screenshot", shot}); });
    Testing::XClient x;
    unsigned long window = 0;
    // However the test ends, the window is closed (which ends the run) and the player waited for.
    struct Ended {
        // References, so the destructor sees the values of the moment it runs: the window found
        // later on, or the 0 set after an ordinary close.
        std::thread& player;
        Testing::XClient& x;
        unsigned long& window;
        ~Ended() {
            // The request comes before the join, which would otherwise wait until the player's
            // sixty seconds are over.
            if (window) x.RequestClose(window);
            // A std::thread destroyed while still joinable terminates the whole process, so every
            // early return through an ASSERT has to pass here.
            if (player.joinable()) player.join();
        }
    } ended{player, x, window};
    // One deadline for all the waits: the thirty seconds are shared by finding the window and by
    // each colour waited for, not granted to each anew.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls the window until the pixel has the colour (the player runs on its own clock).
    auto waitFor = [&](unsigned long window, int px, int py, auto&& wanted) {
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                const std::vector<std::uint32_t> pixels = x.ReadPixels(window, 1280, 720);
                // The rows lie one after another, 1280 pixels each: (530, 320) is element 320 *
                // 1280 + 530 = 410130.
                if (wanted(pixels[static_cast<std::size_t>(py) * 1280 + px])) return pixels;
            } catch (const std::runtime_error&) {
                // Not shown yet: the window exists before it is mapped.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // An empty result means that the time ran out; the callers assert on it.
        return std::vector<std::uint32_t>{};
    };
    // The player needs a moment to open its window, and 0 stands for not found yet.
    while (!window && std::chrono::steady_clock::now() < deadline) {
        window = x.FindWindow("Hollin");
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(window, 0u);
    // The button's own blue (0.2, 0.5, 0.9); tinted by its highlight (0.85, 0.9, 1) under the pointer
    // and by its pressed colour (0.6, 0.6, 0.7) while held: each state is waited for on screen.
    const auto is = [](std::uint32_t rgb) {
        // rgb is captured by value because the returned lambda is used after this call has ended.
        return [rgb](std::uint32_t p) {
            // Blue, green and red are compared one at a time, with a slack of 2 for rounding in
            // the tints. Under the highlight red is 0.2 * 0.85 * 255 = 43.35, so 43 or 0x2B;
            // pressed it is 0.2 * 0.6 * 255 = 30.6, so 31 or 0x1F.
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>((p >> shift) & 0xFF),
                          b = static_cast<int>((rgb >> shift) & 0xFF);
                if (a - b > 2 || b - a > 2) return false;
            }
            return true;
        };
    };
    x.MovePointer(window, 100, 650);  // away from the button (the X server starts it mid-screen)
    // These pixels are kept for the comparison at the end. They are taken while the pointer is
    // away from the button.
    const std::vector<std::uint32_t> shown = waitFor(window, 530, 320, is(0x3380E6u));
    ASSERT_FALSE(shown.empty()) << "the first screen never showed";
    x.MovePointer(window, 530, 320);
    ASSERT_FALSE(waitFor(window, 530, 320, is(0x2B73E6u)).empty())
        << "the button never lit up under the pointer";
    // Pressed only after the highlight was seen, which proves that the move has reached the game.
    // Without that wait, the press could arrive before the game knows where the pointer is.
    x.Button(1, true);
    ASSERT_FALSE(waitFor(window, 530, 320, is(0x1F4DA1u)).empty()) << "the button never looked pressed";
    x.Button(1, false);
    // The pointer is still over the button, so the release brings back the highlight colour and
    // not the plain blue.
    ASSERT_FALSE(waitFor(window, 530, 320, is(0x2B73E6u)).empty()) << "the button never came back up";
    x.RequestClose(window);  // the close button ends the run at once
    // Tells Ended that there is no window left to close.
    window = 0;
    // From here on r may be read, and the screenshot of the finished run can be opened.
    player.join();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("DevTestScene: button \"Greet\" clicked"), std::string::npos) << r.output;

    // The title rows the window showed are the renderer's own pixels.
    const std::string bytes = Testing::ReadFile(shot);
    auto frame = Engine::Texture2D::LoadPNG(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "screenshot");
    int differing = 0;
    // Only rows 60 to 219 are compared. The button at row 320 is left out, because shown has it in
    // plain blue while the last frame was drawn after the pointer had moved onto it.
    for (int y = 60; y < 220; ++y) {
        for (int px = 0; px < 1280; ++px) {
            const Engine::Color32 c = frame->GetPixel(px, y);
            // Puts the channels in the order of the window's pixels, red highest: 0x33, 0x80 and
            // 0xE6 make 0x3380E6.
            const std::uint32_t rgb = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            // The comparison adds 1 for a pixel that differs. Unlike the colour waits there is no
            // slack here.
            differing += shown[static_cast<std::size_t>(y) * 1280 + px] != rgb;
        }
    }
    EXPECT_EQ(differing, 0);
}

// A package that asks for the hot update cannot start while the update server cannot be reached:
// the start presses "retry" twice by itself, then gives up, and the scripts never run.
TEST_F(Game, AnUnreachableUpdateServerStopsTheStartAfterTwoRetries) {
    PackFixture();
    // Port 1 of the local machine normally has no listener, so the connection is refused. 400
    // frames at 30 a second stand for about 13 s of game time, which leaves room for the two waits
    // of 2 s.
    ProgramResult r =
        Play({"--frames", "400", "--setting", "HotUpdate=true", "--setting", "WebUrl=http://127.0.0.1:1/"});
    EXPECT_EQ(r.status, 1) << r.output;
    // Two warnings and one error make the three attempts; another retry, or one fewer, changes the
    // first count.
    EXPECT_EQ(Lines(r.output, "warning: hot update failed: ConnectionError; retrying in 2 s").size(), 2u)
        << r.output;
    EXPECT_EQ(Lines(r.output, "error: hot update failed: ConnectionError; giving up after 3 attempts").size(),
              1u)
        << r.output;
    EXPECT_TRUE(Lines(r.output, "fixture: Main.Init").empty()) << r.output;
    EXPECT_NE(r.output.find("hollin: the start-up stopped before Main.Start"), std::string::npos) << r.output;
}

TEST_F(Game, AnErrorRaisedByMainStartIsNamedInTheLastLine) {
    PlainGame("error('no greeting today')");
    ProgramResult r = Play({"--scripts", Scripts(), "--frames", "3"});
    EXPECT_EQ(r.status, 1) << r.output;
    // The newlines at both ends of the text make this a match of one whole line.
    EXPECT_NE(
        r.output.find(
            "\nhollin: Main.Start raised an error: Main.lua:4: no greeting today (see the log above)\n"),
        std::string::npos)
        << r.output;
    // Main.Start did begin here, so the line for a start that stopped earlier would be wrong.
    EXPECT_EQ(r.output.find("stopped before Main.Start"), std::string::npos) << r.output;
}

// The whole log of the run's one log file.
std::string GameLog(const std::filesystem::path& data) {
    // With a single file the order of the listing does not matter. A missing gamelog folder makes
    // the iterator throw, which fails the test.
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(data / "gamelog"))
        text += Testing::ReadFile(entry.path());
    return text;
}

// Scripts stuck for good, in the start or in a frame, still let a quit signal end the player within
// the grace periods: interrupted where they loop, or, when the interruption cannot reach a compiled
// loop (the trace checks off), by the exit.
TEST_F(Game, AQuitSignalEndsScriptsStuckInALoop) {
    struct Case {
        const char* name;
        std::string start;
        std::string interrupted;  // where the loop is stopped, and what the player says at last
        std::string last;
    };
    // The 0.2 s is the FrameInterruptSeconds passed to the player below; the two must be changed
    // together.
    const std::string reason =
        "interrupted: the player was asked to quit and the frame did not end within 0.2 s";
    const Case cases[] = {
        {"Main.Start", "print('stuck: looping')\nwhile true do end", "Main.lua:6: " + reason,
         "hollin: Main.Start raised an error: Main.lua:6: " + reason + " (see the log above)"},
        {"an update",
         "Frame.AddUpdate(function()\nprint('stuck: looping')\nlocal x = 0\n"
         "for i = 1, math.huge do x = x + i end\nend)",
         "Main.lua:8: " + reason, ""},
        {"a delayed call",
         "DelayCallMgr.instance:Call(0.1, function()\nprint('stuck: looping')\n"
         "local n = 0\nwhile true do n = n + 1 end\nend)",
         "Main.lua:8: " + reason, ""},
    };
    const std::string exitLine =
        "the player was asked to quit and the frame did not end within 0.2 s, and it did not stop within "
        "0.2 s of being interrupted: exiting now";
    for (const Case& c : cases) {
        for (const bool checks : {true, false}) {
            // Removes the log of the run before, so that GameLog finds the text of this run alone.
            std::filesystem::remove_all(Data());
            // The global jit exists in LuaJIT and not in plain Lua, so the scripts themselves tell
            // which runtime they are in.
            PlainGame("print('stuck: runtime ' .. (jit and 'LuaJIT' or 'Lua'))\n" + c.start);
            Testing::BackgroundProgram player(
                {HOLLIN_PLAYER, "--package", Package(), "--data", Data(), "--scripts", Scripts(), "--setting",
                 "FrameInterruptSeconds=0.2", "--setting", "FrameExitSeconds=0.2", "--setting",
                 checks ? "LuaTraceChecks=true" : "LuaTraceChecks=false"},
                dir / "out.txt");
            // The signal must find the scripts already in their loop, so it waits for the line
            // printed just before.
            ASSERT_TRUE(player.WaitFor("stuck: looping", std::chrono::seconds(30)))
                << c.name << player.output();
            ::kill(player.pid(), SIGTERM);
            // Five seconds are far more than the two periods of 0.2 s together. The status is 1
            // whether the loop was interrupted or the player had to exit.
            EXPECT_EQ(player.Wait(std::chrono::seconds(5)), 1) << c.name << checks << player.output();
            const std::string out = player.output();
            // The reference interpreter compiles nothing: the interruption reaches every loop there.
            const bool jit = out.find("stuck: runtime LuaJIT") != std::string::npos;
            if (checks || !jit) {
                EXPECT_NE(out.find(c.interrupted), std::string::npos) << c.name << out;
                // Two cases leave last empty. An empty text is found at position 0, so for them
                // this line checks nothing.
                EXPECT_NE(out.find(c.last), std::string::npos) << c.name << out;
                // The interruption was enough, so the forced exit must not have happened as well.
                EXPECT_EQ(out.find("exiting now"), std::string::npos) << c.name << out;
            } else {
                // The count hook alone does not reach the compiled loop: only the exit ends it.
                EXPECT_EQ(out.find(": interrupted: "), std::string::npos) << c.name << out;
                EXPECT_NE(out.find("\nerror: " + exitLine + "\n"), std::string::npos) << c.name << out;
                // The message must be in the log file too, although the process ends right after
                // it: an exit that lost the last lines would fail here.
                EXPECT_NE(GameLog(Data()).find(exitLine), std::string::npos) << c.name << GameLog(Data());
            }
        }
    }
}

TEST_F(Game, ASecondQuitSignalEndsAStuckPlayerAtOnce) {
    PlainGame("print('stuck: looping')\nwhile true do end");
    // The interruption is due only after 60 s, far beyond the five seconds waited below, so
    // nothing but the second signal can end the player in time.
    Testing::BackgroundProgram player({HOLLIN_PLAYER, "--package", Package(), "--data", Data(), "--scripts",
                                       Scripts(), "--setting", "FrameInterruptSeconds=60"},
                                      dir / "out.txt");
    // The two signals below are of different kinds. A second SIGTERM could merge with the first
    // while that is still pending; SIGINT is delivered separately.
    ASSERT_TRUE(player.WaitFor("stuck: looping", std::chrono::seconds(30))) << player.output();
    ::kill(player.pid(), SIGTERM);
    ::kill(player.pid(), SIGINT);
    EXPECT_EQ(player.Wait(std::chrono::seconds(5)), 1) << player.output();
    EXPECT_NE(player.output().find("error: a second quit signal came while the main thread was still busy: "
                                   "exiting now"),
              std::string::npos)
        << player.output();
}

// Refused arguments give status 2, unlike the 1 of a start that stops. No case needs a package on
// disk, because the refusal comes before one is opened.
TEST(Player, BadArgumentsExitTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Options without a value, such as --dev-test-scene, leave the next word to be read as an
    // argument of its own, hence "unknown argument yes". 100000001 is one above the highest number
    // of frames allowed.
    const Case cases[] = {
        {{"--package"}, "hollin: --package needs a value"},
        {{"--package", "p", "--data"}, "hollin: --data needs a value"},
        {{"--frames", "12x"}, "hollin: --frames needs a whole number from 1 to 100000000, not \"12x\""},
        {{"--seconds", "0"}, "hollin: --seconds needs a number above 0"},
        {{"--frames", "3", "--seconds", "1"}, "hollin: --frames and --seconds do not go together"},
        {{"--bogus"}, "hollin: unknown argument --bogus"},
        {{"--setting", "SocketPort"}, "hollin: --setting needs NAME=VALUE, not \"SocketPort\""},
        {{"--setting", "=1"}, "hollin: --setting needs NAME=VALUE, not \"=1\""},
        {{"--dev-test-scene", "yes"}, "hollin: unknown argument yes"},
        {{"--package", "p", "--watch"}, "hollin: --watch needs --scripts DIR"},
        {{"--package", "p", "--scripts", "s", "--assets-from", "g"}, "hollin: --assets-from needs --watch"},
        {{"--screenshot-at", "x.png"}, "hollin: --screenshot-at needs FRAME:FILE.png with a frame from 1"},
        {{"--screenshot-at", "0:x.png"}, "hollin: --screenshot-at needs FRAME:FILE.png with a frame from 1"},
        {{"--screenshot-at", "3:"}, "hollin: --screenshot-at needs FRAME:FILE.png with a frame from 1"},
        {{"--screenshot-on", "x.png"},
         "hollin: --screenshot-on needs TEXT:FILE.png or TEXT:+FRAMES:FILE.png"},
        {{"--screenshot-on", ":x.png"}, "hollin: --screenshot-on needs TEXT:FILE.png"},
        {{"--screenshot-on", "demo: ready:"}, "hollin: --screenshot-on needs TEXT:FILE.png"},
        {{"--screenshot-on", ":+3:x.png"}, "hollin: --screenshot-on needs TEXT:+FRAMES:FILE.png with a text"},
        {{"--screenshot-on", "ready:+100000001:x.png"},
         "hollin: --screenshot-on needs TEXT:+FRAMES:FILE.png with a text and FRAMES from 0 to 100000000"},
        {{"--require-screenshots", "yes"}, "hollin: unknown argument yes"},
        {{"update", "--fps", "0"}, "hollin update: --fps needs a whole number from 1 to 1000"},
    };
    for (const auto& c : cases) {
        ProgramResult r = RunProgram(HOLLIN_PLAYER, c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        // rfind gives 0 only if the output begins with the message, so a case may list just the
        // first part of a longer one.
        EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    }
}

TEST(Packer, TheSameInputGivesTheSameBytes) {
    Testing::TempDir dir;
    std::string src = std::string(HOLLIN_FIXTURES) + "/game/scripts";
    // Packs the same folder twice. Anything taken from the moment of packing, such as the time,
    // could make the two files differ.
    for (const char* out : {"a.bundle", "b.bundle"}) {
        ProgramResult r = RunProgram(HOLLIN_PACK, {"scripts", "--src", src, "--out", (dir / out).string()});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    EXPECT_EQ(Testing::ReadFile(dir / "a.bundle"), Testing::ReadFile(dir / "b.bundle"));
    auto zip = Engine::Archive::ZipReader::OpenFile((dir / "a.bundle").string());
    std::vector<std::string> names;
    for (const auto& e : zip->entries())
        names.push_back(e.name);
    EXPECT_EQ(names.front(), "Assets/luabundle/Common/deep.lua.bytes");
    // By name HollinRuntime would come before Logic, so its last place does not come from sorting:
    // the packer adds it after the game's own scripts.
    EXPECT_EQ(names.back(), "Assets/luabundle/HollinRuntime.lua.bytes");
}

TEST(Packer, AssetsAndFileLists) {
    Testing::TempDir dir;
    dir.Write("res/BaseRes/Panel.prefab", "layout");
    dir.Write("res/Cfg/table.xml", "<t/>");
    // The folder out does not exist yet; the packer has to create it for the bundle to be opened
    // below.
    ProgramResult r = RunProgram(HOLLIN_PACK, {"assets", "--src", (dir / "res").string(), "--out",
                                               (dir / "out/base.bundle").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    auto zip = Engine::Archive::ZipReader::OpenFile((dir / "out/base.bundle").string());
    // The path below --src is kept and put after Assets/GameRes/, and the content goes in
    // unchanged.
    EXPECT_EQ(zip->Read("Assets/GameRes/BaseRes/Panel.prefab"),
              std::vector<std::uint8_t>({'l', 'a', 'y', 'o', 'u', 't'}));

    ProgramResult list =
        RunProgram(HOLLIN_PACK, {"filelist", "--src", std::string(HOLLIN_FIXTURES) + "/game/scripts"});
    EXPECT_EQ(list.status, 0);
    // Names are in byte order, capitals before small letters, which is why Logic/Main.lua comes
    // ahead of Logic/frames.lua.
    EXPECT_EQ(list.output,
              "-- The scripts the game loads at start, in this order.\n"
              "Common/deep.lua\nCommon/define.lua\nCommon/disabled.lua\nCommon/strings.lua\nCommon/util.lua\n"
              "Logic/Main.lua\nLogic/frames.lua\nLogic/quit.lua\nLogic/version.lua\n");
}

TEST(Packer, BadInputExitsTwoWithOneLine) {
    Testing::TempDir dir;
    dir.Write("src/a.lua", "x = 1");
    // A file in the place of a folder makes the path impossible for any user, whereas a
    // write-protected folder would not stop root.
    dir.Write("blocker", "a file where a folder should be");
    // Has the name of the script that the packer adds to a bundle itself, so packing this folder
    // would give two of them.
    dir.Write("runtime/HollinRuntime.lua", "-- taken");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"scripts", "--src", (dir / "missing").string(), "--out", (dir / "o.bundle").string()},
         "no such folder"},
        {{"scripts", "--src", (dir / "src").string(), "--out", (dir / "blocker/o.bundle").string()},
         "cannot"},
        {{"scripts", "--src", (dir / "src").string()}, "--out is required"},
        {{"scripts", "--src", (dir / "src").string(), "--out", "x", "--key", "short"},
         "--key must be 32 bytes"},
        {{"scripts", "--src", (dir / "runtime").string(), "--out", (dir / "r.bundle").string()},
         "runtime's own"},
        {{"assets", "--src", (dir / "src").string(), "--out", (dir / "blocker").string() + "/x"}, "cannot"},
        {{"filelist", "--bogus", "1"}, "unknown argument --bogus"},
        {{"nonsense"}, "unknown command nonsense"},
    };
    for (const auto& c : cases) {
        ProgramResult r = RunProgram(HOLLIN_PACK, c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // For an unknown command the number of lines is left open; the other cases must print
        // exactly one.
        if (c.args[0] != "nonsense") {
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        }
    }
}

}  // namespace
