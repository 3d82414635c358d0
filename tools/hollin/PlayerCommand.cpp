#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppFacade.h"
#include "app/StartUp.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "hollin/Commands.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

namespace Hollin::Cli {

namespace {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    std::optional<long> frames;
    std::optional<double> seconds;
    std::optional<std::string> scripts;
    std::optional<long> quitRequest;
};

long PositiveInt(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v <= 0 || v > 100000000)
        throw UsageError(flag + " needs a positive whole number, not \"" + text + "\"");
    return v;
}

RunOptions Parse(std::vector<std::string>& args) {
    RunOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--frames") {
            o.frames = PositiveInt(a, value());
        } else if (a == "--seconds") {
            const std::string& v = value();
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(s > 0) || s > 1e7)
                throw UsageError("--seconds needs a positive number, not \"" + v + "\"");
            o.seconds = s;
        } else if (a == "--scripts") {
            o.scripts = value();
        } else if (a == "--quit-request") {
            o.quitRequest = PositiveInt(a, value());
        } else {
            throw UsageError("unknown argument " + a);
        }
    }
    if (o.frames && o.seconds) throw UsageError("--frames and --seconds do not go together");
    return o;
}

// Asks to quit in one frame, the way the platform's back button would.
class QuitRequester : public Engine::Behaviour {
public:
    long frame = 0;
    void Update() override {
        if (Engine::Time::frameCount() == frame) Engine::Application::Quit();
    }
};

}  // namespace

void PlayerUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: hollin --package DIR [--data DIR] [--frames N | --seconds S] [--scripts DIR]\n"
                 "              [--quit-request FRAME]\n"
                 "  --package DIR       the game package (settings.json, assets/res/*.bundle)\n"
                 "  --data DIR          the writable data folder (log files, preferences, updates)\n"
                 "  --frames N          run N frames as fast as possible, each one frame of the target rate\n"
                 "  --seconds S         run S seconds of real time (default: until the game quits)\n"
                 "  --scripts DIR       read the scripts as plain files from DIR instead of the bundles\n"
                 "  --quit-request F    ask to quit in frame F, as the back button does\n");
    for (const auto& c : AllCommands())
        std::fprintf(to, "hollin %s %s\n  %s\n", c.name, c.usage, c.summary);
}

int RunPlayer(std::vector<std::string>& args) {
    return Engine::RunGuarded("hollin", [&]() -> int {
        Engine::PlayerOptions playerOptions = Engine::PlayerOptions::FromArgs(args);
        RunOptions run;
        try {
            run = Parse(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "hollin: %s\n", e.what());
            PlayerUsage(stderr);
            return 2;
        }
        Engine::Player player(playerOptions);
        if (run.scripts) {
            std::error_code ec;
            std::filesystem::path dir = std::filesystem::absolute(*run.scripts, ec);
            if (ec || !std::filesystem::is_directory(dir, ec))
                throw Engine::StartupError("no such script folder: " + *run.scripts);
            LuaFileUtils& files = LuaFileUtils::Instance();
            files.beZip = false;
            files.searchPaths.insert(files.searchPaths.begin(), (dir / "?.lua").string());
        }
        if (run.quitRequest) {
            Engine::GameObject::Create("QuitRequester")->AddComponent<QuitRequester>()->frame =
                *run.quitRequest;
        }
        Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
        Engine::GameObject::Create("StartUp")->AddComponent<StartUp>();

        int code = 0;
        if (run.frames) {
            code = player.RunFrames(static_cast<int>(*run.frames));
        } else {
            code = player.Run(run.seconds.value_or(0));
        }
        bool started = StartUp::state() == StartUp::State::Running;
        Hollin::AppFacade::Instance().Close();
        GameLogger::Shutdown();
        if (!started) {
            std::fprintf(stderr, "hollin: the start-up stopped before Main.Start (see the log above)\n");
            return 1;
        }
        return code;
    });
}

}  // namespace Hollin::Cli
