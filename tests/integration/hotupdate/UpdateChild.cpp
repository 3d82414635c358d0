// hotupdate_update_child [--die-after-moves K] [--recover-only] <the options of `hollin update`>
//   --die-after-moves K  SIGKILL itself once K files of an install are in place (0: right after the
//                        journal is written)
//   --recover-only       start up (finishing or discarding an interrupted install), print the
//                        resource version in effect and stop
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "hollin/UpdateCommand.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/VersionMgr.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> rest;
    bool recoverOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--die-after-moves" && i + 1 < args.size()) {
            const std::size_t at = std::stoul(args[++i]);
            PackInstaller::s_afterMoveForTests = [at](std::size_t moved) {
                if (moved == at) std::raise(SIGKILL);
            };
        } else if (args[i] == "--recover-only") {
            recoverOnly = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (!recoverOnly) return Hollin::Cli::RunUpdate(rest);
    return Engine::RunGuarded("hotupdate_update_child", [&] {
        Engine::PlayerOptions options = Engine::PlayerOptions::FromArgs(rest);
        Engine::Debug::SetConsoleOutput(false);
        Engine::Player player(options);
        VersionMgr::instance().Init();
        std::printf("%s\n", VersionMgr::instance().resVersion().c_str());
        return 0;
    });
}
