// hollin update: the hot update without its panel.
#include "hollin/UpdateCommand.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "common/Flags.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "hotupdate/HotUpdater.h"
#include "hotupdate/VersionMgr.h"
#include "runtime/GameLogger.h"

namespace {

// Success has no constant here: the callbacks that end well pass a literal 0 to Finish.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitForced = 3;
constexpr int kExitOptional = 4;

struct Options {
    std::string url;
    bool next = false;
    // Doubles as the fallback for --fps, which is accepted from 1 to 1000.
    int fps = 30;
    bool verbose = false;
};

void Print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Stdout is fully buffered when it goes to a pipe or a file, so without the flush a reader
    // would see the status lines late, and out of order with the errors on stderr.
    std::fflush(stdout);
}

// Drives one HotUpdater per frame and turns its callbacks into lines and an exit status.
class HeadlessUpdater : public Engine::Behaviour {
public:
    // Start reads the url from here, so this must be filled before Start is called; RunUpdate
    // assigns it right after AddComponent and before the player runs.
    Options options;

    void Start() override {
        m_tty = ::isatty(STDOUT_FILENO) == 1;
        // The callbacks capture this and sit in a member of the same object, so the component must
        // stay at its address once they are set. They are all in place before Init and Start, so
        // whatever those calls report already has a handler.
        m_updater.actionForceFullAppUpdate = [this] {
            Print("a new application is required: " + m_updater.m_fullAppUpdateUrl.value_or(""));
            Finish(kExitForced);
        };
        m_updater.actionWeakFullAppUpdate = [this] {
            Print("a new application is available: " + m_updater.m_fullAppUpdateUrl.value_or(""));
            if (options.next) {
                // No Finish on this path: frames keep stepping the updater, and a later callback
                // settles the exit status.
                m_updater.DoNextTime();
            } else {
                Finish(kExitOptional);
            }
        };
        m_updater.actionNothongUpdate = [this] {
            Print("nothing to update, resVersion: " + VersionMgr::instance().resVersion());
            Finish(0);
        };
        m_updater.actionAllDownloadDone = [this] {
            EndProgressLine();
            Print("all packs installed, resVersion: " + VersionMgr::instance().resVersion());
            Finish(0);
        };
        m_updater.actionShowErrorTips = [this](UpdateErrorKind kind) {
            EndProgressLine();
            // The kind alone does not tell a refused list from a server out of reach.
            const std::string& reason = m_updater.failureReason();
            if (reason.empty()) {
                std::fprintf(stderr, "hollin update: %s\n", UpdateErrorKindName(kind));
            } else {
                std::fprintf(stderr, "hollin update: %s: %s\n", UpdateErrorKindName(kind), reason.c_str());
            }
            Finish(kExitFailure);
        };
        m_updater.actionUpdateTipsText = [this](const std::string& text) {
            EndProgressLine();
            // Only the text just before is compared, so A, A, B, A prints A, B, A.
            if (text != m_lastTips) Print(text);
            m_lastTips = text;
        };
        m_updater.actionUpdateProgress = [this](float value) { ShowProgress(value); };
        if (!options.url.empty()) m_updater.SetBaseUrl(options.url);
        m_updater.Init();
        m_updater.Start();
    }

    void Update() override {
        // Once a result is in, the updater is not stepped again, so a frame that still runs after
        // Quit cannot lead it to a second outcome.
        if (!m_done) m_updater.Update();
    }

    void OnDestroy() override { m_updater.Dispose(); }

private:
    void Finish(int code) {
        m_done = true;
        Engine::Application::Quit(code);
    }

    // One line per pack and phase: rewritten in place on a terminal, every tenth otherwise.
    void ShowProgress(float value) {
        // The value is a fraction of 1: 0.37 gives tenth 3 and a line ending in 37.00%. Off a
        // terminal, 0.31 and then 0.37 print only the first, as both fall in tenth 3.
        const int tenth = static_cast<int>(value * 10);
        const std::string line = fmt::format("{}: {:.2f}%", m_updater.CurrentPackLabel(), value * 100);
        if (m_tty) {
            std::fprintf(stdout, "\r%s", line.c_str());
            // The line has no newline yet, so a line-buffered terminal would not show it without
            // the flush.
            std::fflush(stdout);
            m_openLine = true;
        } else if (tenth != m_lastTenth) {
            Print(line);
        }
        m_lastTenth = tenth;
    }

    // Must run before other output, or that text would continue on the line being rewritten.
    void EndProgressLine() {
        if (m_openLine) std::fputc('\n', stdout);
        m_openLine = false;
        // No progress of 0 or more gives tenth -1, so the next progress call prints a line even if
        // it falls in the same tenth as the last one.
        m_lastTenth = -1;
    }

    HotUpdater m_updater;
    bool m_done = false;
    bool m_tty = false;
    bool m_openLine = false;
    int m_lastTenth = -1;
    std::string m_lastTips;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "hollin update: %s\n", problem);
    std::fputs(
        "usage: hollin update --package DIR [--data DIR] [--url BASE] [--next] [--fps N] [--verbose]\n"
        "  --url BASE  the update server's base address (default: the package's setting WebUrl)\n"
        "  --next      on an optional application update, go on with the resource packs\n",
        stderr);
    return kExitUsage;
}

}  // namespace

namespace Hollin::Cli {

int RunUpdate(std::vector<std::string>& args) {
    return Engine::RunGuarded("hollin update", [&]() -> int {
        Engine::PlayerOptions playerOptions;
        Options options;
        // Only the flag reading is inside this try: a bad flag gives the usage text and status 2,
        // while a failure further on is not taken for a usage error.
        try {
            const Hollin::Tools::Flags flags(
                args, {{"--package"}, {"--data"}, {"--url"}, {"--fps"}, {"--next", 0}, {"--verbose", 0}});
            playerOptions.packagePath = flags.GetOr("--package", "");
            playerOptions.dataPath = flags.GetOr("--data", "");
            options.url = flags.GetOr("--url", "");
            options.fps = static_cast<int>(flags.IntOr("--fps", 1, 1000, options.fps));
            options.next = flags.Has("--next");
            options.verbose = flags.Has("--verbose");
        } catch (const Hollin::Tools::UsageError& e) {
            return Usage(e.what());
        }
        // Set before the player is built, so that what its construction logs already follows
        // --verbose.
        Engine::Debug::SetConsoleOutput(options.verbose);
        Engine::Player player(playerOptions);
        GameLogger::Init();
        try {
            VersionMgr::instance().Init();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hollin update: %s\n", e.what());
            // This return skips the shutdown at the end of the function, so the logger has to be
            // closed here as well.
            GameLogger::Shutdown();
            return kExitFailure;
        }
        Print("app: " + VersionMgr::instance().appVersion() + " res: " + VersionMgr::instance().resVersion());
        Engine::Application::SetTargetFrameRate(options.fps);
        Engine::GameObject::Create("HotUpdate")->AddComponent<HeadlessUpdater>()->options = options;
        // Finish hands its status to Quit; the result of Run is held in a local so that the logger
        // is closed before the command answers with it.
        const int code = player.Run();
        GameLogger::Shutdown();
        return code;
    });
}

}  // namespace Hollin::Cli
