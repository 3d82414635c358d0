#include "luahost/ScriptReloader.h"

#include "app/settings/AppConst.h"
#include "engine/lua/LuaException.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

namespace {

bool IsScript(const std::string& path) {
    // The strict > 4 refuses a bare ".lua", which would leave Reload an empty module name.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".lua") == 0;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// After a module file ran again: its new table takes the place `require` keeps, and the table (new,
// kept, or the global of the file's name) gets OnReload called when it has one.
constexpr const char* kAfterReload = R"(
local module, basename, fresh = ...
if type(fresh) == "table" and package.loaded[module] ~= nil then package.loaded[module] = fresh end
local t = type(fresh) == "table" and fresh or package.loaded[module]
if type(t) ~= "table" then t = _G[basename] end
if type(t) == "table" and type(t.OnReload) == "function" then t.OnReload() end
)";

}  // namespace

void ScriptReloader::Update() {
    if (!m_watch) return;
    const auto now = Clock::now();
    for (std::string& path : m_watch->Poll())
        if (IsScript(path)) m_pending[std::move(path)] = now;
    // A path reported again overwrites its stamp, so the wait restarts: at 0.25 s, reports at 0.0
    // and 0.2 reload in the first frame from 0.45 on.
    const auto settle =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settleSeconds));
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now - it->second < settle) {
            ++it;
            continue;
        }
        Reload(it->first);
        // Erased whether or not the reload worked, so a script with an error is not retried until
        // it is reported again.
        it = m_pending.erase(it);
    }
}

bool ScriptReloader::Reload(const std::string& path) {
    // The load list is named like a script but holds names, read once at the start.
    if (path == Hollin::AppConst::LuaFileListName) {
        GameLogger::Log(
            "Not reloaded: " + path +
            " (the start reads it; a script added to it runs when it is saved, a new order at the "
            "next start)");
        return false;
    }
    Hollin::LuaManager* host = Hollin::LuaManager::IfMade();
    Engine::Lua::LuaState* lua = host ? host->GetState() : nullptr;
    if (!lua) return false;
    const std::string name = path.substr(0, path.size() - 4);
    std::string module = name;
    for (char& c : module)
        if (c == '/') c = '.';
    const std::string basename = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    try {
        std::vector<Engine::Lua::Value> results = host->DoFile(path);
        GameLogger::LogGreen("Reload: " + path);
        const Engine::Lua::Value fresh = results.empty() ? Engine::Lua::Value{} : results[0];
        auto after = lua->DoString(std::string("return function(...) ") + kAfterReload + " end", "=reload");
        try {
            if (auto* fn = after.empty() ? nullptr : std::get_if<Engine::Lua::LuaFunction>(&after[0]))
                fn->Call(module, basename, fresh);
        } catch (const Engine::Lua::LuaException& e) {
            GameLogger::LogError("OnReload of " + path + " failed: " + FirstLine(e.what()));
        }
        return true;
    } catch (const Engine::Lua::LuaException& e) {
        GameLogger::LogError("Reload failed, the code loaded before keeps running: " + FirstLine(e.what()));
        return false;
    }
}
