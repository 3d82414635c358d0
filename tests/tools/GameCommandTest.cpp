// hollin-pack game on a small game folder: the package it builds plays, and what a client would refuse
// is refused before anything reaches the package's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The folder in the source tree that the tests share. They build from it directly or spoil a copy,
// so it must stay unchanged.
const fs::path kFixture = fs::path(HOLLIN_FIXTURES) / "gamefolder";

// Calls the command's Main from the test and gives standard output and standard error apart, which
// the tests of exact error lines need; RunProgram, used for the built programs, gives one output
// text.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

// Splits at line feeds. A line feed at the end adds no empty line, while empty lines in between
// are kept: "a\n\nb\n" gives "a", "" and "b". A last line without its line feed still counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The names stay in the archive's order and are not sorted, because the test compares that order
// too.
std::vector<std::string> Entries(const fs::path& bundle) {
    std::vector<std::string> names;
    const auto reader = Engine::Archive::ZipReader::OpenFile(bundle.string());
    for (const auto& e : reader->entries())
        names.push_back(e.name);
    return names;
}

// A directory iterator promises no order, so the names are sorted to compare with a fixed list.
// Folders are listed like files, which lets a test see anything left beside the package.
std::vector<std::string> FolderNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class GameCommandTest : public ::testing::Test {
protected:
    // The package lies one level down, in a folder of its own, so that listing "out" shows the
    // package and whatever a build left next to it.
    std::string Out() const { return (dir / "out/pkg").string(); }

    Testing::TempDir dir;
};

// Runs the built programs one after the other: the pack command makes the package, the player
// starts the game from it, and the player then runs the folder's script tests against it. Each
// step uses what the step before has made, so a failed build stops the test at once.
TEST_F(GameCommandTest, BuildsThePackageOfTheFolderAndThePlayerRunsIt) {
    const Testing::ProgramResult r =
        Testing::RunProgram(HOLLIN_PACK, {"game", "--src", kFixture.string(), "--out", Out()});
    ASSERT_EQ(r.status, 0) << r.output;
    // The whole output is compared, so a line added to the command's report or moved within it
    // must be changed here too.
    EXPECT_EQ(Lines(r.output),
              (std::vector<std::string>{
                  "game counter from " + kFixture.generic_string() + ": app 1.2.0.0, res 1.2.0.3",
                  "scripts: 2 compiled, LuaFileList.lua written",
                  "normal_cfg.bundle: 1 tables, 0 other files",
                  "lua.bundle: 3 scripts and the runtime's own",
                  "baseres.bundle: 2 assets",
                  "resources: 2 files",
                  "templates: 4 checked",
                  Out() + ": the package of counter (app 1.2.0.0, res 1.2.0.3)",
              }));
    const fs::path pkg = Out();
    EXPECT_EQ(Testing::ReadFile(pkg / "resources/version.json"),
              "{\"app_version\":\"1.2.0.0\",\"res_version\":\"1.2.0.3\"}\n");
    EXPECT_EQ(FolderNames(pkg / "assets/res"),
              (std::vector<std::string>{"baseres.bundle", "lua.bundle", "normal_cfg.bundle"}));
    // The load list is made for the package, not in the game folder; the script tests stay out.
    EXPECT_EQ(Entries(pkg / "assets/res/lua.bundle"),
              (std::vector<std::string>{
                  "Assets/luabundle/Counter.lua.bytes", "Assets/luabundle/Main.lua.bytes",
                  "Assets/luabundle/LuaFileList.lua.bytes", "Assets/luabundle/HollinRuntime.lua.bytes"}));
    EXPECT_FALSE(fs::exists(kFixture / "scripts/LuaFileList.lua"));
    // Just the package is there: no working folder of the build stays beside it.
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"pkg"});

    const Testing::ProgramResult play = Testing::RunProgram(
        HOLLIN_PLAYER, {"--package", Out(), "--data", (dir / "data").string(), "--frames", "5"});
    EXPECT_EQ(play.status, 0) << play.output;
    std::vector<std::string> seen;
    for (const std::string& line : Lines(play.output)) {
        // rfind with position 0 matches only at the start of the line. Just the game's own lines
        // and the versions line are kept, so other output of the player does not matter here.
        if (line.rfind("counter: ", 0) == 0 || line.rfind("start-up: versions", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "start-up: versions (application 1.2.0.0, resources 1.2.0.3)",
                        "counter: Main.Init with \"计数\", count 1",
                        "counter: Main.Start in frame 0",
                    }));
    // The folder's script tests run on the package, their scripts required from it.
    const Testing::ProgramResult tests = Testing::RunProgram(
        HOLLIN_PLAYER, {"--test-scripts", (kFixture / "tests").string(), "--package", Out()});
    EXPECT_EQ(tests.status, 0) << tests.output;
    // The line feeds on both sides make this a whole line; without the first, "11 passed, 0
    // failed" would match as well.
    EXPECT_NE(tests.output.find("\n1 passed, 0 failed\n"), std::string::npos) << tests.output;
}

// The second build starts from a copy without its configuration and manifest. The package must
// then hold nothing of the first build, and the resources version must come from the flag.
TEST_F(GameCommandTest, ABuildReplacesTheOldPackageWholeAndTheFlagsOverTheManifest) {
    ASSERT_EQ(Pack({"game", "--src", kFixture.string(), "--out", Out()}).status, 0);
    Testing::TempDir copy;
    // A copy, because the next lines delete from the folder and other tests build from the
    // fixture.
    fs::copy(kFixture, copy.path(), fs::copy_options::recursive);
    fs::remove_all(copy / "config");
    fs::remove(copy / "game.json");
    const auto r = Pack({"game", "--src", copy.str(), "--out", Out(), "--res-version", "1.2.0.4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Testing::ReadFile(fs::path(Out()) / "resources/version.json"),
              "{\"app_version\":\"1.0.0.0\",\"res_version\":\"1.2.0.4\"}\n");
    // Nothing of the first build stays: the old configuration bundle went with its package.
    EXPECT_FALSE(fs::exists(fs::path(Out()) / "assets/res/normal_cfg.bundle"));
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"pkg"});
}

// Each case spoils a copy of the good folder (GAME in the texts); the build is refused with exit 2,
// the line that names the fault, and the package already at --out as it was.
TEST_F(GameCommandTest, RefusesWhatAClientWouldRefuseAndLeavesTheOldPackage) {
    struct Case {
        const char* what;
        // Gets the fresh copy of the game folder and makes the one change the case is about; the
        // case with a bad version leaves it empty and works through extra.
        std::function<void(const Testing::TempDir&)> spoil;
        std::vector<std::string> extra;
        std::string line;  // a whole line of standard error, GAME standing for the folder
    };
    // The faults come from different stages of a build: tables, prefabs, scripts, settings,
    // manifest, atlases and arguments. Some lines name a place in a file and start with its path,
    // others start with the command's name.
    const Case cases[] = {
        {"a table the game cannot use",
         [](const Testing::TempDir& d) {
             d.Write(
                 "config/i18nAppStrings.xml",
                 "<root>\n  <item key=\"1\" english=\"a\" />\n  <item key=\"1\" english=\"b\" />\n</root>\n");
         },
         {},
         "GAME/config/i18nAppStrings.xml:3: duplicate key \"1\" (first at line 2): the game keeps the first "
         "row"},
        {"a field the component does not have",
         [](const Testing::TempDir& d) {
             // The path in the message leads through the JSON, with positions counted from 0: the
             // first child, its first component, then the field.
             d.Write("bundles/baseres/UI/Label.prefab",
                     R"({ "name": "Label", "rect": {}, "children": [
                          { "name": "Value", "rect": {}, "components": [ { "type": "Text", "fontsize": 24 } ] } ] })");
         },
         {},
         "GAME/bundles/baseres/UI/Label.prefab: /children/0/components/0/fontsize: unknown field "
         "\"fontsize\""},
        {"a first scene with a component nobody registered",
         [](const Testing::TempDir& d) {
             d.Write("resources/Layers.prefab",
                     R"({ "name": "Layers", "components": [ { "type": "Canvass" } ] })");
         },
         {},
         "GAME/resources/Layers.prefab: /components/0/type: unknown component type \"Canvass\""},
        {"a script that does not compile",
         [](const Testing::TempDir& d) { d.Write("scripts/Counter.lua", "Counter = {}\n\nlocal x = = 1\n"); },
         {},
         "GAME/scripts/Counter.lua:3: unexpected symbol near '='"},
        {"a compiled chunk",
         [](const Testing::TempDir& d) { d.Write("scripts/Counter.lua", "\x1bLJ\x02"); },
         {},
         "GAME/scripts/Counter.lua: a precompiled chunk; scripts are packed as Lua source"},
        {"a load list naming a missing script",
         [](const Testing::TempDir& d) {
             d.Write("scripts/LuaFileList.lua", "-- order\r\nCounter.lua\r\nGone.lua\r\nMain.lua\r\n");
         },
         {},
         "GAME/scripts/LuaFileList.lua:3: \"Gone.lua\" is not a file under GAME/scripts; the start-up fails "
         "to load it"},
        {"no Main.lua",
         [](const Testing::TempDir& d) { fs::remove(d / "scripts/Main.lua"); },
         {},
         "hollin-pack game: GAME/scripts/Main.lua is missing: the game starts from it"},
        {"settings that are not an object",
         [](const Testing::TempDir& d) { d.Write("settings.json", "[1]"); },
         {},
         "hollin-pack game: GAME/settings.json: the settings are one JSON object"},
        {"a misspelt manifest key",
         [](const Testing::TempDir& d) { d.Write("game.json", R"({ "name": "counter", "atlas": [] })"); },
         {},
         "hollin-pack game: GAME/game.json: unknown key \"atlas\" (known: name, appVersion, resVersion, "
         "atlases, protoDialect)"},
        {"an atlas placed outside the bundles",
         [](const Testing::TempDir& d) {
             // resources/Icons lies inside the game folder but not under bundles/, and the output
             // of an atlas needs both.
             d.Write("game.json", R"({ "atlases": [ { "src": "art", "out": "resources/Icons" } ] })");
         },
         {},
         "hollin-pack game: GAME/game.json/atlases/0/out: \"resources/Icons\" is not a path inside the game "
         "folder under bundles/"},
        {"an atlas without its images",
         [](const Testing::TempDir& d) {
             // The output path is a good one here, so the refusal can come only from the missing
             // image folder.
             d.Write("game.json", R"({ "atlases": [ { "src": "art/icons", "out": "bundles/ui/Icons" } ] })");
         },
         {},
         "hollin-pack game: atlas bundles/ui/Icons: no such folder: GAME/art/icons"},
        {"a version the client cannot compare",
         [](const Testing::TempDir&) {},
         {"--app-version", "1.2"},
         "hollin-pack game: --app-version needs a version of four numbers such as 1.0.0.0, not \"1.2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, so that no case sees the change or the output of another.
        Testing::TempDir game, place;
        fs::copy(kFixture, game.path(), fs::copy_options::recursive);
        c.spoil(game);
        const fs::path out = place / "pkg";
        // This file is what makes the folder count as a package; without it the build would be
        // refused for its --out folder and the spoilt input would not be tested. The texts "old"
        // and "old scripts" show later whether anything was written over.
        place.Write("pkg/resources/version.json", "old");
        place.Write("pkg/assets/res/lua.bundle", "old scripts");

        std::vector<std::string> args = {"game", "--src", game.str(), "--out", out.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = Pack(args);
        EXPECT_EQ(r.status, 2) << r.out;
        std::string line = c.line;
        // Puts the real path in for each GAME, starting from the front again each time. It ends
        // because the path does not contain GAME itself.
        for (std::size_t at; (at = line.find("GAME")) != std::string::npos;)
            line.replace(at, 4, game.path().generic_string());
        const std::vector<std::string> err = Lines(r.err);
        // Looks for the complete line, not a part of it, while other lines on standard error are
        // allowed.
        EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << "wanted: " << line << "\ngot:\n"
                                                                      << r.err;
        EXPECT_EQ(place.Read("pkg/resources/version.json"), "old");
        EXPECT_EQ(place.Read("pkg/assets/res/lua.bundle"), "old scripts");
        // A refused build also leaves no half-made folder beside the old package.
        EXPECT_EQ(FolderNames(place.path()), std::vector<std::string>{"pkg"});
    }
}

// A folder at --out is replaced only if it holds resources/version.json. This one has just a note
// in it, so the command must refuse it and leave the note, whatever the game folder is like.
TEST_F(GameCommandTest, AnOutFolderThatIsNoPackageIsNeverReplaced) {
    dir.Write("out/pkg/notes.txt", "mine");
    const auto r = Pack({"game", "--src", kFixture.string(), "--out", Out()});
    EXPECT_EQ(r.status, 2);
    // All of standard error is compared, so nothing else may be reported along with the refusal.
    EXPECT_EQ(r.err, "hollin-pack game: --out " + Out() +
                         " is a folder but not a package (no resources/version.json); it is left as it is\n");
    EXPECT_EQ(dir.Read("out/pkg/notes.txt"), "mine");
    // Nor may the package land inside the folder it is built from.
    const auto inside = Pack({"game", "--src", kFixture.string(), "--out", (kFixture / "pkg").string()});
    EXPECT_EQ(inside.status, 2);
    // The refusal has to come before the folder is made, or the shared fixture would be changed
    // for the other tests.
    EXPECT_FALSE(fs::exists(kFixture / "pkg"));
}

}  // namespace
