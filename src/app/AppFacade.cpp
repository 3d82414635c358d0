#include "app/AppFacade.h"

#include <cstdio>
#include <mutex>

#include "engine/core/Errors.h"
#include "engine/core/Player.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/lua/LuaInterrupt.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaLooper.h"
#include "luahost/LuaManager.h"
#include "net/bridge/NetworkManager.h"
#include "runtime/GameLogger.h"

namespace Hollin {

namespace {

// The log file as the watchdog may read it (the logger itself is the main thread's).
struct ExitLog {
    std::mutex m;
    std::string path;
};

ExitLog& TheExitLog() {
    static ExitLog log;
    return log;
}

void RememberLogFile() {
    ExitLog& log = TheExitLog();
    std::lock_guard lock(log.m);
    log.path = GameLogger::logFileSavePath();
}

void AppendToLog(const std::string& line) {
    ExitLog& log = TheExitLog();
    std::lock_guard lock(log.m);
    if (log.path.empty()) return;
    if (std::FILE* f = std::fopen(log.path.c_str(), "ab")) {
        const std::string entry = line + "\n\n";
        std::fwrite(entry.data(), 1, entry.size(), f);
        std::fclose(f);
    }
}

double GraceSetting(const char* name) {
    const double seconds = Engine::Settings::instance().GetDouble(name, 3);
    if (!(seconds > 0 && seconds <= 86400))
        throw Engine::StartupError(std::string("the setting ") + name +
                                   " needs a number of seconds above 0 (at most 86400)");
    return seconds;
}

}  // namespace

AppFacade& AppFacade::Instance() {
    return Engine::Services::Get<AppFacade>([] { return new AppFacade(); }, nullptr,
                                            Engine::Services::Lifetime::Process);
}

void AppFacade::StartUp(std::function<void()> okCb) {
    LuaFileUtils::Instance().Init();
    GameLogger::Log("start-up: script bundles");
    // The bridge first: it is then the connection's first state listener, ahead of any the scripts add.
    NetworkManager::Install();
    NetworkManager* bridge = NetworkManager::GetInstance();
    GameLogger::Log("start-up: the network bridge");
    LuaManager* lua = LuaManager::GetInstance();
    // Before any script runs, so that every compiled loop can be interrupted too.
    Engine::Lua::LuaInterrupt::instance().Attach(
        *lua->GetState(), Engine::Settings::instance().GetBool("LuaTraceChecks", true));
    RememberLogFile();
    GameLogger::Log("start-up: the Lua state, then the scripts ten per step");
    lua->InitStart([bridge, okCb = std::move(okCb)] {
        // The scripts' network side is set up before the game's own entry points run.
        GameLogger::Log("start-up: Network.OnInit");
        bridge->OnInit();
        if (okCb) okCb();
    });
}

void AppFacade::UpdateEx() {
    LuaLooper::GetInstance()->UpdateEx();
}

void AppFacade::LateUpdateEx() {
    LuaLooper::GetInstance()->LateUpdateEx();
}

void AppFacade::FixedUpdateEx() {
    LuaLooper::GetInstance()->FixedUpdateEx();
}

void AppFacade::Close() {
    LuaLooper::GetInstance()->Destroy();
    Engine::Lua::LuaInterrupt::instance().Detach();
    // A start that stopped before the scripts made no Lua state; there is none to make and close.
    if (LuaManager* lua = LuaManager::IfMade()) lua->Close();
}

void AppFacade::WatchFrames(Engine::Player& player, bool catchInterrupts,
                            std::function<void(const std::string&)> lastWords) {
    Engine::WatchOptions options;
    options.interruptSeconds = GraceSetting("FrameInterruptSeconds");
    options.exitSeconds = GraceSetting("FrameExitSeconds");
    options.catchInterrupts = catchInterrupts;
    Engine::StallHandler handler;
    handler.interrupt = [](const std::string& reason) {
        Engine::Lua::LuaInterrupt::instance().Interrupt(reason);
    };
    handler.withdraw = [] { Engine::Lua::LuaInterrupt::instance().Withdraw(); };
    handler.position = [] { return Engine::Lua::LuaInterrupt::instance().Position(); };
    handler.beforeExit = [lastWords = std::move(lastWords)](const std::string& line) {
        AppendToLog(line);
        if (lastWords) lastWords(line);
    };
    player.Watch(options, std::move(handler));
}

}  // namespace Hollin
