// hollin --test-scripts DIR: the Lua test files of DIR against the real start-up, headless.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/AppFacade.h"
#include "app/FirstScene.h"
#include "app/ScriptTestRunner.h"
#include "common/Flags.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Application.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/fs/Files.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/Canvas.h"
#include "hollin/Commands.h"
#include "hollin/PlayerOutputs.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

namespace Hollin::Cli {

namespace {

namespace fs = std::filesystem;
using Hollin::Tools::UsageError;

struct TestOptions {
    std::string tests;
    std::optional<std::string> package;
    std::optional<std::string> data;
    std::optional<std::string> scripts;
    std::vector<std::pair<std::string, std::string>> settings;
    int caseFrames = 900;
    double caseSeconds = 60;
    double startSeconds = 120;
    bool realTime = false;
};

// Turns the arguments into TestOptions and throws UsageError for a malformed one, which
// RunTestScripts answers with the usage text and status 2. It checks the form of the values;
// whether the folders exist is found out later.
TestOptions ParseTestOptions(const std::vector<std::string>& args) {
    const Hollin::Tools::Flags flags(args, {{"--test-scripts"},
                                            {"--package"},
                                            {"--data"},
                                            {"--scripts"},
                                            {"--setting", 1, true},
                                            {"--case-frames"},
                                            {"--case-seconds"},
                                            {"--start-seconds"},
                                            {"--real-time", 0}});
    TestOptions o;
    o.tests = flags.Get("--test-scripts");
    if (flags.Has("--package")) o.package = flags.Get("--package");
    if (flags.Has("--data")) o.data = flags.Get("--data");
    if (flags.Has("--scripts")) o.scripts = flags.Get("--scripts");
    if (flags.Has("--setting")) {
        for (const std::string& s : flags.Values("--setting")) {
            // The first "=" splits the pair, so a value may hold more of them: "A=b=c" gives the
            // name "A" and the value "b=c". "A=" gives an empty value, and "=x" is refused because
            // the name is empty.
            const auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--setting needs NAME=VALUE, not \"" + s + "\"");
            o.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        }
    }
    o.caseFrames = static_cast<int>(flags.IntOr("--case-frames", 1, 100000000, o.caseFrames));
    if (flags.Has("--case-seconds")) {
        o.caseSeconds = flags.Number("--case-seconds", 0, 1e6);
        // The range given to Number starts at 0, so zero has to be refused separately. Written as
        // a negated comparison, the test refuses NaN as well.
        if (!(o.caseSeconds > 0))
            throw UsageError("--case-seconds needs a number above 0, not \"" + flags.Get("--case-seconds") +
                             "\"");
    }
    if (flags.Has("--start-seconds")) o.startSeconds = flags.Number("--start-seconds", 1, 1e6);
    o.realTime = flags.Has("--real-time");
    return o;
}

// A folder of this run's own, gone when the run ends: the stand-in package and data folder when none
// is given, and the runner's script list.
class RunFolder {
public:
    // mkdtemp replaces the six X characters in the string's own buffer with a unique suffix and
    // creates the folder, so afterwards the pattern is the real path. When the system names no
    // temporary folder, /tmp is used.
    RunFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "hollin-test-XXXXXX").string();
        if (ec) pattern = "/tmp/hollin-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw Engine::StartupError("cannot make a temporary folder from " + pattern);
        m_path = pattern;
    }
    // The error code overload keeps a failed removal from throwing out of the destructor; what
    // could not be removed stays behind. A data folder given with --data is not the one made here
    // and is left alone.
    ~RunFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Writes a file and makes its parent folders first. An error in making them is not looked at here,
// since the write that follows then fails and reports the path as a StartupError.
void Write(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    try {
        Engine::Files::WriteFileAtomic(path.string(), text);
    } catch (const std::exception& e) {
        throw Engine::StartupError("cannot write " + path.string() + ": " + e.what());
    }
}

}  // namespace

void TestScriptsUsage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: hollin --test-scripts DIR [--package DIR] [--data DIR] [--scripts SRC]\n"
        "              [--setting NAME=VALUE]... [--case-frames N] [--case-seconds S] [--start-seconds S]\n"
        "              [--real-time]\n"
        "  Starts as the player does (first scene, panel layers, the Lua state with everything the\n"
        "  scripts see), but in place of the game's scripts and Main it runs every *.lua file under DIR\n"
        "  (recursively, sorted by path) in that state, one after the other, headless. A file declares\n"
        "  its cases while it runs:\n"
        "    test(name, fn)                  a case; the cases of a file run in order after the file\n"
        "    expect(value [, msg])           fails the case unless value is true (not false or nil)\n"
        "    expect_eq(actual, expected [, msg])  ==, NaN equal to NaN, a destroyed object equal to nil\n"
        "    expect_ne(actual, other [, msg])\n"
        "    expect_near(actual, expected [, tolerance=1e-6 [, msg]])\n"
        "    expect_error(fn [, text [, msg]])  fn must raise an error containing text (plain);\n"
        "                                    answers the error text\n"
        "    wait_frames([n=1])              inside a case: lets n frames pass (routines, delayed calls,\n"
        "                                    tweens and end-of-frame destruction go on meanwhile)\n"
        "    wait_seconds(s)                 inside a case: lets s seconds of game time pass\n"
        "    wait_until(fn [, frames=300 [, msg]])  waits frame by frame until fn() is true\n"
        "  Each case runs protected in its own coroutine: an error ends it as a failure, one line\n"
        "  \"FILE: CASE: ERROR\" on standard output. A file that does not compile or stops with an error\n"
        "  is one failure (\"FILE: ERROR\"; its cases do not run). The last line is \"N passed, N failed\";\n"
        "  the exit status is 0 only when none failed and at least one passed, 1 otherwise, 2 for bad\n"
        "  arguments. The log goes to standard error.\n"
        "  --package DIR       the game's package: its settings, bundles and tables; require reaches its\n"
        "                      scripts (default: an empty package of this run's own)\n"
        "  --data DIR          the data folder (default: a fresh one, removed afterwards)\n"
        "  --scripts SRC       require reads the game's scripts as plain files from SRC\n"
        "  --setting N=V       a package setting over settings.json (repeatable), as for the player\n"
        "  --case-frames N     a case still waiting after N frames fails (default 900, 30 s of game)\n"
        "  --case-seconds S    a case still running after S seconds of real time fails (default 60):\n"
        "                      its scripts are interrupted where they are, a loop that never yields\n"
        "                      too; one that cannot be stopped within the setting FrameExitSeconds\n"
        "                      (default 3) fails the case and ends the run with the last line\n"
        "  --start-seconds S   the start-up must reach Main.Start within S seconds (default 120)\n"
        "  --real-time         one frame per frame interval of real time, as the player plays (default:\n"
        "                      each frame as soon as the last one ends, its game time one interval):\n"
        "                      for cases that wait on a server, whose answer takes real time while the\n"
        "                      connection's timeouts count game time\n");
}

// Checks the arguments and finds the test files before anything is started, so a mistake there
// ends with status 2. Then it prepares the folder and the script search paths, builds the first
// scene, hangs the runner on an object of its own and steps the player until the runner is done.
// The locals are destroyed in reverse order, so their order of declaration matters.
int RunTestScripts(std::vector<std::string>& args) {
    return Engine::RunGuarded("hollin", [&]() -> int {
        TestOptions run;
        try {
            run = ParseTestOptions(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "hollin: %s\n", e.what());
            TestScriptsUsage(stderr);
            return 2;
        }
        std::vector<std::string> files;
        try {
            files = ScriptTestRunner::FindTestFiles(run.tests);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hollin: %s\n", e.what());
            return 2;
        }

        // Declared before the player, the frame and the outputs, so it is destroyed after them and
        // its files stay in place while they shut down.
        RunFolder folder;
        Engine::PlayerOptions options;
        if (run.package) {
            options.packagePath = *run.package;
        } else {
            // The least a package holds for the start-up to go through: its version record.
            options.packagePath = (folder.path() / "package").string();
            Write(folder.path() / "package/resources/version.json",
                  R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
        }
        options.dataPath = run.data.value_or((folder.path() / "data").string());
        options.settings = run.settings;
        Engine::Player player(options);

        // The start-up loads the runner's script list in place of the game's: its one script stands in
        // for Main, so the game does not start by itself and the cases run once Main.Start is through.
        const fs::path boot = folder.path() / "scripts";
        Write(boot / "LuaFileList.lua", "ScriptTestMain.lua\n");
        // The start-up still finds the tables Main and Network with the functions Init, Start and
        // OnInit, but these are empty, so no game code runs through them.
        Write(boot / "ScriptTestMain.lua",
              "-- Stands in for the game's entry points while the test files run.\n"
              "Main = { Init = function() end, Start = function() end }\n"
              "Network = { OnInit = function() end }\n");
        LuaFileUtils& reader = LuaFileUtils::Instance();
        reader.beZip = false;
        // Placed at the front so that the runner's LuaFileList.lua is found before another one
        // further down the list.
        reader.searchPaths.insert(reader.searchPaths.begin(), (boot / "?.lua").string());
        if (run.scripts) {
            std::error_code ec;
            const fs::path dir = fs::absolute(*run.scripts, ec);
            if (ec || !fs::is_directory(dir, ec))
                throw Engine::StartupError("no such script folder: " + *run.scripts);
            // Goes in at position 1, right behind the boot folder: the order becomes boot, SRC,
            // then the earlier paths. At position 0 a LuaFileList.lua in SRC would take the place
            // of the runner's, and the game would start by itself.
            reader.searchPaths.insert(reader.searchPaths.begin() + 1, (dir / "?.lua").string());
            // A game folder's schemas beside its scripts answer require "proto/NAME", as packed.
            if (fs::is_directory(dir.parent_path() / "proto", ec))
                reader.schemaFolder = (dir.parent_path() / "proto").string();
        }
        // A game's package holds its scripts in bundles (the update's first), unless --scripts says.
        const bool packagedScripts = run.package && !run.scripts;

        // Has to be declared before outputs, whose destructor takes the frame away from the
        // canvases while it still exists. The renderer set below refers to it too.
        Engine::FrameRenderer frame(Engine::Screen::width(), Engine::Screen::height());
        Engine::AudioOptions audio;
        audio.backend = "null";
        const PlayerOutputs outputs(frame, audio);
        player.SetRenderer([&frame] { PlayerOutputs::Render(frame); });
        // The bind step is handed over before the first scene is built, so it is in place for
        // whatever that scene sets going.
        Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
        FirstScene::Build();

        auto* runner = Engine::GameObject::Create("ScriptTestRunner")->AddComponent<ScriptTestRunner>();
        ScriptTestRunner::Options runnerOptions;
        runnerOptions.root = run.tests;
        runnerOptions.files = files;
        runnerOptions.caseFrames = run.caseFrames;
        runnerOptions.caseSeconds = run.caseSeconds;
        runnerOptions.startSeconds = run.startSeconds;
        runner->Configure(runnerOptions);
        runner->onBegin = [packagedScripts](Engine::Lua::LuaState&) {
            // From here on require reads the game's own scripts from its bundles.
            if (!packagedScripts) return;
            // This is the script reader, not the list of test files that has the same name in the
            // enclosing function.
            LuaFileUtils& files = LuaFileUtils::Instance();
            files.beZip = true;
            files.Init();
        };

        // The callback keeps the bare runner pointer, so the watch has to be stopped before the
        // runner's object is destroyed; the end of this function keeps to that order.
        Hollin::AppFacade::WatchFrames(player, false,
                                       [runner](const std::string& line) { runner->LastWords(line); });

        // Game time per frame in seconds, with 30 frames per second assumed when no positive rate
        // is set. At 30 a frame is 1/30 s, so the default limit of 900 frames comes to 30 s of
        // game time.
        const float dt = 1.0f / static_cast<float>(Engine::Application::targetFrameRate() > 0
                                                       ? Engine::Application::targetFrameRate()
                                                       : 30);
        // Paced, frame k starts k intervals after the first, and a late frame is not made up for by
        // running the next ones faster.
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(dt));
        auto next = std::chrono::steady_clock::now();
        while (!runner->done()) {
            // Looked at before each step, so that a quit asked for during the last frame ends the
            // run through Abort instead of playing on without a result.
            if (Engine::Application::quitRequested()) {
                runner->Abort("the run was asked to quit before the cases were through");
                break;
            }
            // The step is the same however long the frame really took. Without --real-time nothing
            // sleeps, so game time may run far ahead of the clock.
            player.Step(dt);
            if (run.realTime) {
                // Keeps the schedule at most one interval behind the clock. With an interval of 33
                // ms and next at 100, a frame that ends at 120 gives max(133, 87) = 133 and sleeps
                // 13 ms; one that ends at 400 gives max(133, 367) = 367, already past, so the next
                // frame starts at once.
                next = std::max(next + interval, std::chrono::steady_clock::now() - interval);
                std::this_thread::sleep_until(next);
            }
        }
        player.StopWatching();
        // Read while the runner still exists. A run in which no case passed counts as failed even
        // without a failure, so an empty test folder cannot pass for a success.
        const bool ok = runner->failed() == 0 && runner->passed() > 0;
        // The runner goes first, while the facade and the logger are still up, and the pointer
        // must not be used after this. The logger is shut down last, so a line logged while the
        // other two close still finds it running.
        Engine::Object::DestroyImmediate(runner->gameObject());
        Hollin::AppFacade::Instance().Close();
        GameLogger::Shutdown();
        return ok ? 0 : 1;
    });
}

}  // namespace Hollin::Cli
