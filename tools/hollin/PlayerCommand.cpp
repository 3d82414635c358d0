/*
 * Turns the player's command line into one complete run of a game and an exit status. Parse checks
 * the flags and their combinations before anything is built. RunPlayer then sets up the player,
 * script folder, renderer, window and sound, installs the watches, builds the first scene and runs
 * the frames. Each drawn frame goes through one renderer callback that serves the screenshots
 * first and the window second. Afterwards the Lua side is closed before the logger, and the status
 * is chosen from screenshot failures, the start-up state and the game's own code, in that order.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppFacade.h"
#include "app/AssetReloader.h"
#include "app/FirstScene.h"
#include "app/StartUp.h"
#include "app/StartUpUpdate.h"
#include "app/StatsOverlay.h"
#include "common/Flags.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioBackends.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/fs/FileWatch.h"
#include "engine/fs/Files.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/window/Window.h"
#include "engine/window/WindowBackends.h"
#include "engine/window/WindowError.h"
#include "hollin-pack/Commands.h"
#include "hollin/Commands.h"
#include "hollin/PlayerOutputs.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaManager.h"
#include "luahost/ScriptReloader.h"
#include "runtime/GameLogger.h"

namespace Hollin::Cli {

namespace {

using Hollin::Tools::UsageError;

// The checked command line. An empty optional means the flag was not given, which matters where a
// default depends on other flags, as for the sound output.
struct RunOptions {
    Engine::PlayerOptions player;
    std::optional<long long> frames;
    std::optional<double> seconds;
    std::optional<std::string> scripts;
    bool watch = false;
    std::optional<std::string> assetsFrom;
    bool stats = false;
    std::optional<std::string> statsJson;
    std::optional<long long> quitRequest;
    std::optional<std::string> screenshot;
    // Frames to photograph while the run goes on, in the order asked.
    std::vector<std::pair<long long, std::string>> screenshotsAt;
    // Log texts whose first line is photographed, in the order asked.
    std::vector<ScreenshotOnLog> screenshotsOn;
    bool requireScreenshots = false;
    bool window = false;
    // Headless runs stay silent unless asked; a run with a window plays on the speakers when a
    // device opens.
    std::optional<std::string> audio;
    std::string audioCapture;
};

// The upper limit for frame numbers and counts. It also fits an int, which the cast before
// RunFrames relies on.
constexpr long long kMaxFrames = 100000000;

// Throws UsageError for any value or combination it cannot accept, so the caller gets either
// options that agree with each other or nothing. The third field of a flag's entry marks those
// that may be repeated and are read with Values.
RunOptions Parse(const std::vector<std::string>& args) {
    const Hollin::Tools::Flags flags(args, {{"--package"},
                                            {"--data"},
                                            {"--frames"},
                                            {"--seconds"},
                                            {"--scripts"},
                                            {"--watch", 0},
                                            {"--assets-from"},
                                            {"--stats", 0},
                                            {"--stats-json"},
                                            {"--quit-request"},
                                            {"--screenshot"},
                                            {"--screenshot-at", 1, true},
                                            {"--screenshot-on", 1, true},
                                            {"--require-screenshots", 0},
                                            {"--window", 0},
                                            {"--audio"},
                                            {"--audio-capture"},
                                            {"--setting", 1, true},
                                            {"--dev-test-scene", 0}});
    RunOptions o;
    if (flags.Has("--setting")) {
        for (const std::string& s : flags.Values("--setting")) {
            // The first equals sign splits, so "A=b=c" sets A to "b=c". An empty value is allowed,
            // an empty name is not.
            const auto eq = s.find('=');
            if (eq == std::string::npos || eq == 0)
                throw UsageError("--setting needs NAME=VALUE, not \"" + s + "\"");
            o.player.settings.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        }
    }
    // A shorthand that adds an ordinary setting, placed after those given with --setting.
    if (flags.Has("--dev-test-scene")) o.player.settings.emplace_back("DevTestScene", "true");
    o.player.packagePath = flags.GetOr("--package", "");
    o.player.dataPath = flags.GetOr("--data", "");
    if (flags.Has("--frames")) o.frames = flags.Int("--frames", 1, kMaxFrames);
    if (flags.Has("--seconds")) {
        o.seconds = flags.Number("--seconds", 0, 1e7);
        // Zero has to be refused because RunPlayer passes 0 to mean no time limit. The negated
        // test also turns away a value that is not a number.
        if (!(*o.seconds > 0))
            throw UsageError("--seconds needs a number above 0, not \"" + flags.Get("--seconds") + "\"");
    }
    if (flags.Has("--scripts")) o.scripts = flags.Get("--scripts");
    o.watch = flags.Has("--watch");
    o.stats = flags.Has("--stats");
    if (flags.Has("--stats-json")) o.statsJson = flags.Get("--stats-json");
    // RunPlayer reads the script folder without checking it again when it sets up the watch, so
    // this test is what makes that safe to do. The next flag builds on it: --assets-from needs
    // --watch, and so --scripts too.
    if (o.watch && !o.scripts)
        throw UsageError("--watch needs --scripts DIR: a packaged run reads bundles, which are not watched");
    if (flags.Has("--assets-from")) {
        o.assetsFrom = flags.Get("--assets-from");
        if (!o.watch)
            throw UsageError(
                "--assets-from needs --watch: the game folder's layouts and tables are taken in "
                "when they are saved");
    }
    if (flags.Has("--quit-request")) o.quitRequest = flags.Int("--quit-request", 1, kMaxFrames);
    if (flags.Has("--screenshot")) o.screenshot = flags.Get("--screenshot");
    if (flags.Has("--screenshot-at")) {
        for (const std::string& s : flags.Values("--screenshot-at")) {
            // The first colon splits here, so the file name may hold colons: "120:a.png" gives
            // frame 120 and "a.png". Without a colon substr takes the whole text, and the test
            // below refuses it.
            const auto colon = s.find(':');
            long long frame = 0;
            const std::string number = s.substr(0, colon);
            // At most nine digits reach stoll, so it cannot overflow or throw. Signs and spaces
            // are refused as well, since each character must be a digit.
            const bool digits = !number.empty() && number.size() <= 9 &&
                                number.find_first_not_of("0123456789") == std::string::npos;
            if (digits) frame = std::stoll(number);
            if (colon == std::string::npos || !digits || frame < 1 || colon + 1 == s.size())
                throw UsageError("--screenshot-at needs FRAME:FILE.png with a frame from 1, not \"" + s +
                                 "\"");
            o.screenshotsAt.emplace_back(frame, s.substr(colon + 1));
        }
    }
    if (flags.Has("--screenshot-on")) {
        // The file is after the last colon, and a count of frames may come before it: the texts the
        // game logs have colons of their own.
        for (const std::string& s : flags.Values("--screenshot-on")) {
            const auto colon = s.rfind(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
                throw UsageError("--screenshot-on needs TEXT:FILE.png or TEXT:+FRAMES:FILE.png, not \"" + s +
                                 "\"");
            // The text still includes a possible count at this point, and the delay starts at 0,
            // the frame of the log line itself. "Boss: ready:+30:b.png" first gives the text
            // "Boss: ready:+30" and the file "b.png".
            ScreenshotOnLog shot{s.substr(0, colon), 0, s.substr(colon + 1)};
            // ":+N" just before the file, N all digits, is the count; anything else belongs to the text.
            const auto before = shot.text.rfind(':');
            const std::string count = before == std::string::npos ? "" : shot.text.substr(before + 1);
            // At least one digit must follow the plus sign. "+30" is a count, while "+" alone or
            // "+3x" stays part of the text to look for.
            if (count.size() >= 2 && count[0] == '+' &&
                count.find_first_not_of("0123456789", 1) == std::string::npos) {
                // The length is tested before stoll runs: a plus sign and nine digits are the most
                // it is given. A count with no text before it is refused, because there would be
                // nothing to search the log for.
                if (before == 0 || count.size() > 10 || std::stoll(count.substr(1)) > kMaxFrames)
                    throw UsageError(
                        "--screenshot-on needs TEXT:+FRAMES:FILE.png with a text and FRAMES from 0 to " +
                        std::to_string(kMaxFrames) + ", not \"" + s + "\"");
                shot.framesAfter = std::stoll(count.substr(1));
                // Cuts the text at the colon before the count, so "Boss: ready:+30" becomes "Boss:
                // ready", with 30 already stored. This comes last because count was taken from the
                // same text.
                shot.text.resize(before);
            }
            o.screenshotsOn.push_back(std::move(shot));
        }
    }
    o.requireScreenshots = flags.Has("--require-screenshots");
    o.window = flags.Has("--window");
    if (flags.Has("--audio")) {
        o.audio = flags.Get("--audio");
        // The name is checked against the registered outputs, so a wrong one ends as a usage error
        // that lists the valid names, before any device is opened.
        const auto& outputs = Engine::AudioBackends();
        if (!outputs.Has(*o.audio))
            throw UsageError("--audio needs " + Engine::JoinBackendNames(outputs.Names()) + ", not \"" +
                             *o.audio + "\"");
    }
    o.audioCapture = flags.GetOr("--audio-capture", "");
    if (o.frames && o.seconds) throw UsageError("--frames and --seconds do not go together");
    return o;
}

// Asks to quit in one frame, the way the platform's back button would.
class QuitRequester : public Engine::Behaviour {
public:
    long long frame = 0;
    void Update() override {
        if (Engine::Time::frameCount() == frame) Engine::Application::Quit();
    }
};

// Ends the run when the start-up stopped before the update: nothing after that point will run, so
// waiting for the game to quit would wait for ever.
class StartWatch : public Engine::Behaviour {
public:
    void Update() override {
        // Both conditions mean the start-up will not go on by itself. RunPlayer looks at the state
        // again after the loop to choose the message and the status.
        if (StartUp::state() == StartUp::State::BeforeUpdate || StartUp::updateGaveUp())
            Engine::Application::Quit(1);
    }
};

// The game folder's layouts and tables, checked with the packer's own checks when saved.
void WatchAssets(const std::string& folder) {
    std::error_code ec;
    // The absolute path keeps the watch on the same folder even if the current folder changes
    // during the run.
    const std::filesystem::path game = std::filesystem::absolute(folder, ec);
    if (ec || !std::filesystem::is_directory(game, ec))
        throw Engine::StartupError("no such game folder: " + folder);
    std::vector<std::string> atlasTables;
    try {
        // Read once at the start, so the set of tables that atlases add to stays fixed for the
        // whole run.
        atlasTables = Pack::AtlasTables(game);
    } catch (const std::exception& e) {
        throw Engine::StartupError(e.what());
    }
    auto layouts = [game](const Engine::AssetBundle& bundle, const std::string& name) {
        std::vector<std::string> problems;
        // The packer's check adds its complaints to the list, and an empty list means it found
        // none. The source folder is bundles/NAME within the game folder.
        Pack::CheckBundleTemplates(bundle, game / "bundles" / name, problems);
        return problems;
    };
    auto tables = [game, atlasTables](const std::string& rel, const std::string& text) {
        const std::string shown = (game / "config" / rel).generic_string();
        AssetReloader::TableVerdict verdict;
        // rel is relative to config/, while the atlas list is relative to the game folder, so the
        // prefix is added before comparing. Such a table is refused with an explanation: the saved
        // file alone lacks the rows that packing adds.
        if (std::find(atlasTables.begin(), atlasTables.end(), "config/" + rel) != atlasTables.end()) {
            verdict.entry = rel;
            verdict.lines.push_back(shown +
                                    ": an atlas adds its rows when the game is packed; the next hollin "
                                    "run packs it");
            verdict.refused = true;
            return verdict;
        }
        Pack::ConfigFileReport report = Pack::CheckConfigFile(rel, shown, text);
        verdict.entry = std::move(report.entry);
        verdict.lines = std::move(report.lines);
        verdict.refused = report.refused;
        return verdict;
    };
    Engine::GameObject::Create("AssetReloader")
        ->AddComponent<AssetReloader>()
        ->Watch(game.string(), std::move(layouts), std::move(tables));
}

}  // namespace

// Writes to the stream the caller picks, stderr after a mistake. The whole text is a printf
// format, so a percent sign added to it must be doubled.
void PlayerUsage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: hollin --package DIR [--data DIR] [--frames N | --seconds S] [--scripts DIR [--watch]]\n"
        "              [--assets-from DIR] [--quit-request FRAME] [--setting NAME=VALUE]... "
        "[--dev-test-scene]\n"
        "              [--screenshot FILE.png] [--screenshot-at N:FILE.png] [--screenshot-on "
        "TEXT[:+N]:FILE.png]\n"
        "              [--require-screenshots] [--window] [--stats] [--stats-json FILE]\n"
        "              [--audio null|sdl] [--audio-capture FILE.wav]\n"
        "  --package DIR       the game package (settings.json, assets/res/*.bundle)\n"
        "  --data DIR          the writable data folder (log files, preferences, updates)\n"
        "  --frames N          run N frames as fast as possible, each one frame of the target rate\n"
        "  --seconds S         run S seconds of real time (default: until the game quits)\n"
        "  --scripts DIR       read the scripts as plain files from DIR instead of the bundles\n"
        "  --watch             with --scripts: run a script again when it is saved (\"Reload: \" in the "
        "log)\n"
        "  --assets-from DIR   with --watch: DIR is the game folder the package was packed from; a layout\n"
        "                      (DIR/bundles/*/**.prefab) or a table (DIR/config/) saved while the game\n"
        "                      plays is checked as the packer checks it and used from then on\n"
        "  --quit-request F    ask to quit in frame F, as the back button does\n"
        "  --setting N=V       set the package setting N to V over settings.json (repeatable);\n"
        "                      V is read as JSON when it is a number, true, false or \"text\"\n"
        "  --dev-test-scene    run the developer test scene (--setting DevTestScene=true)\n"
        "  --screenshot F      write the last frame drawn to F (PNG) when the run ends\n"
        "  --screenshot-at N:F write frame N to F (PNG) as soon as it is drawn; may be repeated\n"
        "  --screenshot-on T:F write the frame in which the first log line containing T is written to F\n"
        "                      (PNG) once it is drawn; T:+N:F the frame N later (for what shows only\n"
        "                      after a while: effects, masks closing); F is after the last colon;\n"
        "                      may be repeated\n"
        "  --require-screenshots  exit with status 1 when a --screenshot-at or --screenshot-on picture\n"
        "                      was not taken (each one missed is reported at the end either way)\n"
        "  --window            show the frames in a window and take its mouse, touches and keys\n"
        "                      (Escape asks to quit, the close button quits; needs a display)\n"
        "  --stats             show the statistics overlay (frame times, Lua heap, redrawn area,\n"
        "                      connection and bytes per protocol); F3 toggles it in a window\n"
        "  --stats-json F      write the same figures to F, one JSON line per second of game time\n"
        "  --audio null|sdl    the sound output: null plays silently by the frame clock, sdl on the\n"
        "                      speakers (default: sdl with --window when a device opens, else null)\n"
        "  --audio-capture F   also write everything mixed for the speakers to F (WAV)\n"
        "  Ctrl-C or SIGTERM asks the game to quit (its quit guard may refuse). A frame, or the start,\n"
        "  that does not end within the setting FrameInterruptSeconds (default 3) has its scripts\n"
        "  interrupted (a Lua error where they run) and quits without asking them; when even that does\n"
        "  not end it within FrameExitSeconds (default 3) the player writes one line and exits with\n"
        "  status 1. A second signal exits at once.\n");
    TestScriptsUsage(to);
    // Sub-commands come from the shared table, so a new entry there appears in this help without a
    // change here.
    for (const auto& c : AllCommands())
        std::fprintf(to, "hollin %s %s\n  %s\n", c.name, c.usage, c.summary);
}

int RunPlayer(std::vector<std::string>& args) {
    // The work runs inside the guard, so start-up errors thrown below leave the lambda and are met
    // there. Usage errors are caught inside instead, because they also print the help and return
    // 2.
    return Engine::RunGuarded("hollin", [&]() -> int {
        RunOptions run;
        try {
            run = Parse(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "hollin: %s\n", e.what());
            PlayerUsage(stderr);
            return 2;
        }
        Engine::Player player(run.player);
        if (run.scripts) {
            std::error_code ec;
            std::filesystem::path dir = std::filesystem::absolute(*run.scripts, ec);
            if (ec || !std::filesystem::is_directory(dir, ec))
                throw Engine::StartupError("no such script folder: " + *run.scripts);
            LuaFileUtils& files = LuaFileUtils::Instance();
            files.beZip = false;
            // The folder goes ahead of the search paths already present. The pattern is absolute,
            // so a require does not depend on the current folder.
            files.searchPaths.insert(files.searchPaths.begin(), (dir / "?.lua").string());
            // A game folder's schemas beside its scripts answer require "proto/NAME", as packed.
            if (std::filesystem::is_directory(dir.parent_path() / "proto", ec))
                files.schemaFolder = (dir.parent_path() / "proto").string();
        }
        if (run.quitRequest) {
            // The frame number is set right after the component is created and before any frame
            // runs, so its initial 0 is not what the first Update compares with.
            Engine::GameObject::Create("QuitRequester")->AddComponent<QuitRequester>()->frame =
                *run.quitRequest;
        }
        // Every frame is drawn, headless too: only what changed is repainted, so a still screen costs
        // almost nothing, and a screenshot or a window shows the frame as the game left it.
        Engine::FrameRenderer frame(Engine::Screen::width(), Engine::Screen::height());
        // Headless runs show their frames to the null window, which checks them as a real one would.
        const std::unique_ptr<Engine::Window> window =
            Engine::WindowBackends().Create(run.window ? "sdl" : "null");
        try {
            window->Open(Engine::Screen::width(), Engine::Screen::height(), "Hollin");
        } catch (const Engine::WindowError& e) {
            std::fprintf(stderr, "hollin: %s\n", e.what());
            // Returning directly is enough here: the Lua state is made later, and the objects
            // built so far clean up in their destructors.
            return 2;
        }
        Engine::AudioOptions audio;
        // An explicit --audio wins in either mode. Otherwise a window asks for "auto", and a
        // headless run takes the backend registered as headless.
        audio.backend = run.audio.value_or(run.window ? "auto" : Engine::AudioBackends().headless());
        audio.capturePath = run.audioCapture;
        const PlayerOutputs outputs(frame, audio);
        Screenshots shots(run.screenshotsAt, run.screenshotsOn);
        // The callback holds references to frame, window and shots, so all three must live until
        // the last frame has run. Drawing comes first, since the screenshots and the window both
        // read the finished frame. Once the window is closed, drawing and screenshots still go on.
        player.SetRenderer([&frame, &window, &shots] {
            PlayerOutputs::Render(frame);
            shots.FrameDrawn(frame, Engine::Time::frameCount());
            if (!window->isOpen()) return;
            const int width = frame.screen().width();
            const int height = frame.screen().height();
            if (window->showsPixels()) {
                const std::vector<std::uint8_t> pixels = frame.ReadPixels();
                // The last argument is the length of a row in bytes, at four bytes a pixel: a
                // screen 800 wide has rows of 3200.
                window->Present(pixels.data(), width, height, width * 4);
            } else {
                // Reading the pixels back as RGBA costs a pass over the screen that nobody would see.
                window->Present(reinterpret_cast<const std::uint8_t*>(frame.screen().data()), width, height,
                                width * 4);
            }
            window->PumpEvents();
        });
        // Set before the first scene is built, because its start-up may already create the Lua
        // state that needs the bindings.
        Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
        // From the start on: Main.Start may be the code that never ends.
        Hollin::AppFacade::WatchFrames(player, true);
        // The Lua state the start makes is closed on every way out, a failed screenshot included.
        struct CloseAtExit {
            bool armed = true;
            ~CloseAtExit() {
                if (armed) Hollin::AppFacade::Instance().Close();
            }
        } closeAtExit;
        // The watches begin before the first scene: its start-up may run the scripts and read the
        // package at once, and a file saved after that reading must not be missed.
        if (run.watch) {
            auto* reloader = Engine::GameObject::Create("ScriptReloader")->AddComponent<ScriptReloader>();
            reloader->Watch(Engine::FileWatch::Inotify(std::filesystem::absolute(*run.scripts).string()));
        }
        if (run.assetsFrom) WatchAssets(*run.assetsFrom);
        FirstScene::Build();
        Engine::GameObject::Create("StartWatch")->AddComponent<StartWatch>();
        // A window gets the overlay even without --stats, because F3 can show it later, and
        // --stats-json needs it to collect the figures. SetVisible below then shows it at the
        // start only when --stats was given.
        if (run.stats || run.statsJson || run.window) {
            auto* stats = Engine::GameObject::Create("Stats")->AddComponent<StatsOverlay>();
            stats->SetFrame(&frame);
            if (run.statsJson) {
                try {
                    stats->WriteJsonTo(*run.statsJson);
                } catch (const std::exception& e) {
                    // The failure is rethrown as a start-up error, so an output file that cannot
                    // be opened stops the run before its first frame.
                    throw Engine::StartupError(e.what());
                }
            }
            stats->SetVisible(run.stats);
        }

        int code = 0;
        // Parse refuses --frames together with --seconds, so at most one is set. With neither, Run
        // gets 0 and goes on until the game quits.
        if (run.frames) {
            code = player.RunFrames(static_cast<int>(*run.frames));
        } else {
            code = player.Run(run.seconds.value_or(0));
        }
        player.StopWatching();
        // A screenshot that cannot be written ends the run with status 1, but the game is still closed
        // first: its Lua state, connection and log go the way they go after any other last frame.
        std::optional<std::string> failed = shots.writeError();
        // The final picture is skipped after an earlier write error, so the first failure is the
        // one reported. It has to be taken while the frame still holds the last drawing.
        if (!failed && run.screenshot) {
            try {
                WriteScreenshot(frame, *run.screenshot);
            } catch (const Engine::StartupError& e) {
                failed = e.what();
            }
        }
        // After a write error the list stays empty, so the run ends with that one message.
        // Otherwise the final frame count tells which requested pictures were never reached.
        const std::vector<std::string> missed =
            failed ? std::vector<std::string>{} : shots.Missed(Engine::Time::frameCount());
        for (const std::string& line : missed)
            std::fprintf(stderr, "hollin: %s\n", line.c_str());
        // Only a zero status is replaced, so a failure code from the game itself is kept.
        if (run.requireScreenshots && !missed.empty() && code == 0) code = 1;
        // Read before Close, so the answer describes the run and not the state after shutting
        // down.
        bool started = StartUp::state() == StartUp::State::Running;
        closeAtExit.armed = false;
        Hollin::AppFacade::Instance().Close();
        // The logger goes last, so whatever is logged while the game closes can still be written.
        GameLogger::Shutdown();
        if (failed) {
            std::fprintf(stderr, "hollin: %s\n", failed->c_str());
            return 1;
        }
        // A run that did not reach Running returns 1 even when the loop gave 0, so a script that
        // calls the player notices it. The message names the failed entry and its error when one
        // was recorded, and otherwise points to the log.
        if (!started) {
            if (!StartUp::failedEntry().empty()) {
                std::fprintf(stderr, "hollin: %s raised an error: %s (see the log above)\n",
                             StartUp::failedEntry().c_str(), StartUp::entryError().c_str());
            } else {
                std::fprintf(stderr, "hollin: the start-up stopped before Main.Start (see the log above)\n");
            }
            return 1;
        }
        return code;
    });
}

}  // namespace Hollin::Cli
