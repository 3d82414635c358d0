#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/fs/FileWatch.h"

// Live reload while developing: scripts saved in the watched folder run again in the next frame once
// their writes have settled, through the host's script reader, as ReloadLuaFiles runs them. A file
// with an error is reported in one line and the code loaded before keeps running. A reloaded module
// table replaces the one `require` keeps, and its OnReload function, if any, is called.
class ScriptReloader : public Engine::Behaviour {
public:
    // How long a file must stay unchanged before it is reloaded, so an editor's burst of writes is
    // one reload.
    double settleSeconds = 0.25;

    void Watch(std::unique_ptr<Engine::FileWatch> watch) { m_watch = std::move(watch); }
    void Update() override;

    // Runs one script again (a path relative to the script folder, with ".lua"); false when it failed
    // (and was reported), and for the load list, which is not a script.
    static bool Reload(const std::string& path);

private:
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<Engine::FileWatch> m_watch;
    std::map<std::string, Clock::time_point> m_pending;
};
